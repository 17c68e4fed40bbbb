/*
 * Gives the frame pipeline tests a migrated database, a card index over it and a FrameProcessor
 * with its own debug output, and prints pipeline results readably when a check fails. SetUp builds
 * these in the order they depend on each other and TearDown releases them in reverse. A test adds
 * its printings with addPrinting, processes frames, then reads what happened from logMessages and
 * the debug folders.
 */
#pragma once

#include "catalogue/ScryfallIndex.h"
#include "database/Database.h"
#include "database/Migrator.h"
#include "recognition/FrameProcessor.h"
#include "recognition/RecognitionDebug.h"
#include "support/PgTestDatabase.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <ostream>
#include <string>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qm {
// GoogleTest finds PrintTo through the argument's namespace, so these overloads must stay in qm
// beside their types.
inline void PrintTo(const RecognizedCard& c, std::ostream* os) {
  *os << c.name.toStdString() << " (" << c.setCode.toStdString() << " " << c.collectorNumber.toStdString()
      << ")";
}
// The quotes tell an empty string from a missing one, which prints as a bare none.
inline std::string opt(const std::optional<QString>& s) { return s ? '"' + s->toStdString() + '"' : "none"; }
inline void PrintTo(const FrameProcessor::Unknown& u, std::ostream* os) {
  *os << "unknown(" << u.name.toStdString() << ", " << u.setCode.toStdString() << ", "
      << u.collectorNumber.toStdString() << ", raw \"" << u.rawOcr.toStdString() << "\", thumb "
      << opt(u.capturedImagePath) << ")";
}
inline void PrintTo(const FrameProcessor::Recognized& r, std::ostream* os) {
  *os << "recognized(";
  PrintTo(r.card, os);
  *os << ", " << opt(r.parsedSet) << ", " << opt(r.parsedCollectorNumber) << ")";
}
inline void PrintTo(const FrameProcessor::NoText&, std::ostream* os) { *os << "noText"; }
}  // namespace qm

namespace qm::test {

// A migrated catalogue database and a frame processor over it whose debug output and
// thumbnails go to a temporary folder.
class FramePipelineTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be asked
    // for here before db() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(folder.isValid());
    database = std::make_shared<Database>(DatabaseConfig{
        QString::fromStdString(db().server().host), db().server().port,
        QString::fromStdString(db().server().user), std::nullopt, QString::fromStdString(db().name())});
    Migrator(database).migrate();
    index = std::make_shared<ScryfallIndex>(database);
    freshProcessor();
  }
  // Also runs after a SetUp that stopped early; reset() on an empty pointer does nothing. The
  // database's users go before the base class tears down.
  void TearDown() override {
    processor.reset();
    debug.reset();
    index.reset();
    database.reset();
    PgTest::TearDown();
  }

  // A processor with a debug output of its own (frame counter at 0, empty log).
  void freshProcessor() {
    processor.reset();
    // A new folder each time, so images and log lines of an earlier processor in the same test
    // cannot be taken for this one's.
    const QString sub = QUuid::createUuid().toString(QUuid::Id128);
    debugFolder = folder.filePath(sub);
    QDir().mkpath(debugFolder);
    thumbsFolder = QDir(debugFolder).filePath("thumbs");
    debug = std::make_shared<RecognitionDebug>(debugFolder, thumbsFolder);
    processor = std::make_unique<FrameProcessor>(index, debug);
  }

  // The returned card carries the id stored in the row, so two printings of one name can be told
  // apart.
  RecognizedCard addPrinting(const QString& name, const QString& set, const QString& number,
                             const QString& rarity = "common") {
    const RecognizedCard card{QUuid::createUuid(), name, set, number, rarity, false};
    static const QLoggingCategory log("test.framepipeline");
    database->client()->execute(
        log,
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) VALUES ($1, $2, "
        "$3, $4, $5)",
        {pg::bind(card.scryfallId), pg::bind(set), pg::bind(number), pg::bind(name), pg::bind(rarity)});
    return card;
  }

  // The debug log's messages without their time stamps.
  QStringList logMessages() {
    // Flushed first so that pending messages are in the file. A log that cannot be opened counts
    // as no messages.
    debug->flush();
    QFile f(debug->debugLogPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList messages;
    // Cuts at the first "] " only, so brackets within a message, as around OCR lines, survive.
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
      messages.append(line.section("] ", 1));
    return messages;
  }

  // Declared first and so destroyed last, after the members that write into it.
  QTemporaryDir folder;
  QString debugFolder;
  QString thumbsFolder;
  std::shared_ptr<Database> database;
  std::shared_ptr<ScryfallIndex> index;
  std::shared_ptr<RecognitionDebug> debug;
  std::unique_ptr<FrameProcessor> processor;
};

}  // namespace qm::test
