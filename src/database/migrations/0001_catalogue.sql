-- The local copy of Scryfall's default_cards bulk file, one row per printing.
-- Every statement here may run again after a failed run, hence IF NOT EXISTS throughout.

-- Trigram index support for the name lookups with LIKE '%...%' (a trusted extension).
CREATE EXTENSION IF NOT EXISTS pg_trgm;

CREATE TABLE IF NOT EXISTS scryfall_cards (
    scryfall_id UUID PRIMARY KEY,
    set_code TEXT NOT NULL,
    collector_number TEXT NOT NULL,
    name TEXT NOT NULL,
    rarity TEXT NOT NULL,
    image_uri TEXT,
    price_usd TEXT,
    price_usd_foil TEXT,
    set_name TEXT,
    color_identity TEXT,
    type_line TEXT
);

CREATE INDEX IF NOT EXISTS scryfall_cards_lower_name_idx ON scryfall_cards (lower(name));
CREATE INDEX IF NOT EXISTS scryfall_cards_printing_idx ON scryfall_cards (set_code, collector_number);
CREATE INDEX IF NOT EXISTS scryfall_cards_lower_set_code_idx ON scryfall_cards (lower(set_code));
CREATE INDEX IF NOT EXISTS scryfall_cards_lower_name_trgm_idx
    ON scryfall_cards USING gin (lower(name) gin_trgm_ops);
