// Debug frames, the debug log, debug images and capture thumbnails.

#include "recognition/RecognitionDebug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Each test gets its own temporary directory, deleted with the fixture. Debug files land directly
// in it, while thumbnails go to a nested folder that the fixture only names and does not create.
class RecognitionDebugTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an unusable
  // path.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return dir.filePath(name); }
  QString thumbs() const { return path("data/Brenvik/thumbs"); }
  // A file that can't be opened reads as empty, so comparing against non-empty text also fails
  // when the file is gone.
  QByteArray read(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // cv::Mat takes rows before columns, hence h before w. The single flat colour lets a test check
  // any pixel for an exact value.
  static cv::Mat card(int w = 40, int h = 56) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(10, 120, 200)); }

  QTemporaryDir dir;
};

TEST_F(RecognitionDebugTest, EveryFifteenthFrameIsADebugFrame) {
  RecognitionDebug debug(dir.path(), thumbs());
  std::vector<int> debugFrames;
  // Counting starts at 1, so the first 14 calls must return false. Running to 45 shows that the
  // cycle repeats after the first hit.
  for (int frame = 1; frame <= 45; ++frame) {
    if (debug.markDebugFrame()) debugFrames.push_back(frame);
  }
  EXPECT_EQ(debugFrames, (std::vector<int>{15, 30, 45}));
}

TEST_F(RecognitionDebugTest, LogLinesAreAppendedInOrderWithTheirTime) {
  {
    RecognitionDebug debug(dir.path(), thumbs());
    debug.debugLog("first");
    debug.debugLog(QString::fromUtf8("card outside hot zone — frame ignored"));
    // Log lines are queued, so the file can be inspected only after the flush.
    debug.flush();
    const QFileInfo info(debug.debugLogPath());
    ASSERT_TRUE(info.exists());
    // Masking keeps just the group and other bits: mode 0600 leaves nothing, while 0644 would
    // leave both read bits and fail.
    EXPECT_EQ(
        info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
  }
  {
    // A later run appends; lines queued before destruction are still written.
    RecognitionDebug debug(dir.path(), thumbs());
    // With no flush here, the line reaches the file only through the destructor at the closing
    // brace, before the read below.
    debug.debugLog("third");
  }
  const QStringList lines = QString::fromUtf8(read("brenvik_debug.log")).split('\n');
  // Three newline-terminated lines split into four pieces, the last one empty. The assert also
  // guards the indexing that follows.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[3], "");
  const QRegularExpression form(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] (.*)$)");
  const QStringList messages{"first", QString::fromUtf8("card outside hot zone — frame ignored"), "third"};
  for (int i = 0; i < 3; ++i) {
    const auto m = form.match(lines[i]);
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(m.captured(1), messages[i]);
  }
}

TEST_F(RecognitionDebugTest, DebugFilesNeverFollowALinkOrTouchAnotherFile) {
  QFile victim(path("victim.txt"));
  ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
  victim.write("keep");
  victim.close();
  RecognitionDebug debug(dir.path(), thumbs());
  // QFile::link fails if the name already exists, so this also requires that the constructor has
  // not created the log file.
  ASSERT_TRUE(QFile::link(path("victim.txt"), debug.debugLogPath()));
  ASSERT_TRUE(QFile::link(path("victim.txt"), debug.debugImagePath("00_frame")));
  // A hard link is a second name of another file.
  ASSERT_EQ(::link(QFile::encodeName(path("victim.txt")).constData(),
                   QFile::encodeName(debug.debugImagePath("01_corrected")).constData()),
            0);

  debug.debugLog("line");
  debug.flush();
  debug.writeDebugPNG(card(), "00_frame");
  debug.writeDebugPNG(card(), "01_corrected");
  debug.flush();
  EXPECT_EQ(read("victim.txt"), "keep");
}

TEST_F(RecognitionDebugTest, DebugImagesAreReplacedByWhatTheyShowedWhenQueued) {
  RecognitionDebug debug(dir.path(), thumbs());
  debug.writeDebugPNG(card(40, 56), "01a_title");
  // Written later on the queue: the caller's image may change or go in the meantime.
  cv::Mat later = card(20, 10);
  // The Rect view shares its pixels with `later`, so blackening `later` would show in the file
  // unless the pixels were copied at queuing. A width of 20 instead of 40 proves that the second
  // image replaced the first.
  debug.writeDebugPNG(later(cv::Rect(0, 0, 20, 10)), "01a_title");
  later.setTo(cv::Scalar(0, 0, 0));
  later.release();
  debug.flush();
  const cv::Mat written = cv::imread(debug.debugImagePath("01a_title").toStdString());
  ASSERT_EQ(written.cols, 20);
  EXPECT_EQ(written.rows, 10);
  // PNG is lossless, so the colour must match exactly.
  EXPECT_EQ(written.at<cv::Vec3b>(5, 5), cv::Vec3b(10, 120, 200));
  EXPECT_EQ(debug.debugImagePath("01a_title"), path("brenvik_01a_title.png"));
}

TEST_F(RecognitionDebugTest, ThumbnailFileNames) {
  using P = BottomLeftParser::Parsed;
  struct Case {
    QString prefix;
    std::optional<P> pair;
    QString stem;
  };
  // The set code comes first, in lower case, then the number with its slash turned into an
  // underscore: "12/280" and "M21" give "m21_12_280". The star is kept, and a missing pair becomes
  // "x".
  const std::vector<Case> cases = {
      {"lowconf_", P{"0123", "KHM"}, "lowconf_khm_0123"},
      {"unknown_", P{"12/280", "M21"}, "unknown_m21_12_280"},
      {"unknown_", P{QString::fromUtf8("★45a"), "WAR"}, QString::fromUtf8("unknown_war_★45a")},
      {"lowconf_", std::nullopt, "lowconf_x"},
  };
  for (const Case& c : cases) {
    const QString name = RecognitionDebug::thumbnailFileName(c.prefix, c.pair);
    // The suffix of six hex digits varies, so only its form is checked; the escaped stem must
    // match literally.
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(c.stem) + "_[0-9A-F]{6}\\.png$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
  }
}

TEST_F(RecognitionDebugTest, EveryCaptureKeepsAThumbnailOfItsOwn) {
  // Two captures of one printing become two rows; removing one row's picture must leave the
  // other's.
  RecognitionDebug debug(dir.path(), thumbs());
  const BottomLeftParser::Parsed pair{"0123", "KHM"};
  const auto first = debug.writeThumbnail(card(40, 56), "unknown_", pair);
  const auto second = debug.writeThumbnail(card(30, 42), "unknown_", pair);
  const auto a = debug.writeThumbnail(card(), "lowconf_", std::nullopt);
  const auto b = debug.writeThumbnail(card(), "lowconf_", std::nullopt);
  // Stops the test before an empty optional is dereferenced below.
  ASSERT_TRUE(first && second && a && b);
  EXPECT_NE(*first, *second);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(QFileInfo(*first).absolutePath(), QDir(thumbs()).absolutePath());
  // The differing widths, 40 and 30, show that each path still holds its own picture.
  EXPECT_EQ(cv::imread(first->toStdString()).cols, 40);
  EXPECT_EQ(cv::imread(second->toStdString()).cols, 30);
  EXPECT_EQ(QDir(thumbs()).entryList(QDir::Files).size(), 4);
}

TEST_F(RecognitionDebugTest, AFifoPlantedAtADebugPathIsRefusedWithoutWaiting) {
  // Opening a FIFO for writing waits for a reader; nobody will come.
  RecognitionDebug debug(dir.path(), thumbs());
  for (const QString& fifo : {debug.debugLogPath(), debug.debugImagePath("00_frame")})
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  debug.debugLog("line");
  // If opening the FIFO blocked the queue, this flush would hang instead of reporting a failure.
  debug.flush();
  debug.writeDebugPNG(card(), "00_frame");
  debug.flush();
  // A FIFO is not a regular file, so true here would mean it had been replaced by one.
  EXPECT_FALSE(QFileInfo(debug.debugLogPath()).isFile());
  EXPECT_FALSE(QFileInfo(debug.debugImagePath("00_frame")).isFile());
}

TEST_F(RecognitionDebugTest, AFolderThatCannotBeMadeGivesNoThumbnails) {
  // A plain file named "data" occupies the first component of the thumbnail path, so the folders
  // beneath it can't be created.
  QFile blocker(path("data"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  RecognitionDebug debug(dir.path(), thumbs());
  EXPECT_EQ(debug.writeThumbnail(card(), "lowconf_", std::nullopt), std::nullopt);
  // No retry in the same run, even once the folder could be made.
  ASSERT_TRUE(QFile::remove(path("data")));
  EXPECT_EQ(debug.writeThumbnail(card(), "lowconf_", std::nullopt), std::nullopt);
  EXPECT_EQ(debug.writeThumbnail(cv::Mat(), "lowconf_", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace qm
