-- Cloud sync: when each library row last changed here, and which server cards stand for it.

-- Every local write stamps the row, so an incremental push finds edits, moves and merges as
-- well as scans. A pull sets quiremark.pulling for its transaction: what it writes came from
-- the server and is not sent back (a row it creates gets the oldest stamp).
ALTER TABLE cards ADD COLUMN IF NOT EXISTS changed_at TIMESTAMPTZ NOT NULL DEFAULT clock_timestamp();
CREATE INDEX IF NOT EXISTS cards_changed_at_idx ON cards (changed_at);

CREATE OR REPLACE FUNCTION cards_stamp_changed_at() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF current_setting('quiremark.pulling', true) IS DISTINCT FROM 'on' THEN
    NEW.changed_at := clock_timestamp();
  ELSIF TG_OP = 'INSERT' THEN
    NEW.changed_at := '1970-01-01T00:00:00Z';
  END IF;
  RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS cards_changed_at_stamp ON cards;
CREATE TRIGGER cards_changed_at_stamp BEFORE INSERT OR UPDATE ON cards
FOR EACH ROW EXECUTE FUNCTION cards_stamp_changed_at();

-- One row per server card of an account (the normalised server address and user id): the
-- library row it stands for (NULL once that row was deleted here, so a pull does not bring
-- it back) and the printing, foil flag and copies it stood for at the last exchange.
-- `confirmed` is false from the moment a send is prepared until the server's reply.
CREATE TABLE IF NOT EXISTS cloud_links (
    account TEXT NOT NULL,
    server_id BIGINT NOT NULL,
    row_id BIGINT,
    scryfall_id UUID NOT NULL,
    foil_flag BOOLEAN NOT NULL,
    quantity BIGINT NOT NULL,
    confirmed BOOLEAN NOT NULL DEFAULT FALSE,
    PRIMARY KEY (account, server_id)
);

CREATE INDEX IF NOT EXISTS cloud_links_row_idx ON cloud_links (row_id);
