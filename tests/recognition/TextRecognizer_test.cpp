#include "recognition/TextRecognizer.h"
#include "cardgen/CardRenderer.h"
#include "recognition/BottomLeftParser.h"
#include "recognition/CardDetector.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <future>
#include <thread>

namespace qm {
namespace {

using TextRecognizer::Crop;

// Lines of plain text, one under the other, as an image.
cv::Mat textImage(const QStringList& lines, QColor ink, QColor ground) {
  QImage image(900, 70 * static_cast<int>(lines.size()) + 40, QImage::Format_RGB888);
  image.fill(ground);
  QPainter p(&image);
  QFont font(QStringLiteral("Noto Sans"));
  font.setPixelSize(34);
  p.setFont(font);
  p.setPen(ink);
  for (qsizetype i = 0; i < lines.size(); ++i) p.drawText(QPointF(30, 70 + 70 * i), lines[i]);
  p.end();
  return matFromImage(image);
}

TEST(TextRecognizer, AnImageWithoutTextHasNoLines) {
  for (const cv::Scalar& ground : {cv::Scalar::all(255), cv::Scalar::all(0), cv::Scalar(30, 120, 200)}) {
    const cv::Mat blank(200, 600, CV_8UC3, ground);
    for (Crop crop : {Crop::Any, Crop::Title, Crop::BottomLeft}) {
      EXPECT_TRUE(TextRecognizer::recognize(blank, crop).isEmpty());
    }
  }
  EXPECT_TRUE(TextRecognizer::recognize(cv::Mat()).isEmpty());
}

TEST(TextRecognizer, ReadsLinesTopToBottomAsPrintedWithoutCorrection) {
  // Made-up words: a dictionary would pull them towards real ones.
  const QStringList lines{"Xyzzqorf Blarg", "Quimble Snorp", "Thrakkvell Oom"};
  EXPECT_EQ(TextRecognizer::recognize(textImage(lines, Qt::black, Qt::white)), lines);
  // Light type on dark ground reads the same.
  EXPECT_EQ(TextRecognizer::recognize(textImage(lines, QColor(235, 235, 230), QColor(20, 20, 24))), lines);
}

TEST(TextRecognizer, UnsupportedImageKindsFail) {
  const cv::Mat twoChannels(100, 300, CV_8UC2, cv::Scalar::all(0));
  EXPECT_THROW(TextRecognizer::recognize(twoChannels), TextRecognizer::Error);
}

TEST(OcrEngine, EachThreadKeepsOneEngine) {
  OcrEngine* here = &OcrEngine::forCurrentThread();
  EXPECT_EQ(&OcrEngine::forCurrentThread(), here);
  OcrEngine* there = std::async(std::launch::async, [] { return &OcrEngine::forCurrentThread(); }).get();
  EXPECT_NE(there, here);
}

struct CardCase {
  const char* what;
  std::size_t face;  // index into the sample faces
  cardgen::CardStyle style;
  QString number;  // as the parser reads it off the card
};

class ReadRenderedCard : public testing::TestWithParam<CardCase> {};

// The crops the frame processor cuts from a straightened card, read the way it reads them.
TEST_P(ReadRenderedCard, ReadsTheTitleAndTheBottomLines) {
  const CardCase& c = GetParam();
  const cardgen::CardFace face = cardgen::sampleFaces()[c.face];
  std::mt19937 rng(3);
  QImage card = cardgen::renderCard(face, 560, c.style, rng);
  QImage flat(card.size(), QImage::Format_RGB888);
  flat.fill(Qt::black);
  QPainter(&flat).drawImage(0, 0, card);
  const cv::Mat straightened = matFromImage(flat);
  const int w = straightened.cols;
  const int h = straightened.rows;
  const cv::Mat title = straightened(cv::Rect(0, 0, int(0.82 * w), int(0.15 * h)));
  const cv::Mat corner = straightened(cv::Rect(0, int(0.80 * h), int(0.42 * w), h - int(0.80 * h)));

  EXPECT_TRUE(TextRecognizer::recognize(title, Crop::Title).contains(face.name)) << c.what;
  const QStringList bottom = TextRecognizer::recognize(corner, Crop::BottomLeft);
  const auto parsed = BottomLeftParser::parseBottomLeft(bottom);
  ASSERT_TRUE(parsed) << c.what << ": " << bottom.join(" | ").toStdString();
  EXPECT_EQ(parsed->collectorNumber, c.number) << c.what << ": " << bottom.join(" | ").toStdString();
  EXPECT_EQ(parsed->setCode, face.setCode.toUpper()) << c.what;
}

// The first reading of the corner offers no small letters (worn digits come back as them);
// the second one reads the letter that ends a collector number.
TEST(TextRecognizer, TheCornerReadAgainKeepsTheNumbersSmallLetter) {
  cardgen::CardFace face = cardgen::sampleFaces()[0];
  face.collectorNumber = "157c";
  std::mt19937 rng(3);
  const QImage card = cardgen::renderCard(face, 560, cardgen::CardStyle{}, rng);
  QImage flat(card.size(), QImage::Format_RGB888);
  flat.fill(Qt::black);
  QPainter(&flat).drawImage(0, 0, card);
  const cv::Mat straightened = matFromImage(flat);
  const int w = straightened.cols;
  const int h = straightened.rows;
  const cv::Mat corner = straightened(cv::Rect(0, int(0.80 * h), int(0.42 * w), h - int(0.80 * h)));

  const QStringList first = TextRecognizer::recognize(corner, Crop::BottomLeft);
  EXPECT_EQ(first.join(' '), first.join(' ').toUpper());
  const QStringList again = TextRecognizer::recognizeCornerAgain(corner);
  const auto parsed = BottomLeftParser::parseBottomLeft(again);
  ASSERT_TRUE(parsed) << again.join(" | ").toStdString();
  EXPECT_EQ(parsed->collectorNumber, "0157c");
  EXPECT_EQ(parsed->setCode, face.setCode.toUpper());
}

cardgen::CardStyle style(cardgen::BorderStyle border, cardgen::NumberStyle number, bool bold,
                         bool whiteTitle) {
  cardgen::CardStyle s;
  s.border = border;
  s.number = number;
  s.boldBottomText = bold;
  s.whiteTitle = whiteTitle;
  return s;
}

using cardgen::BorderStyle;
using cardgen::NumberStyle;

INSTANTIATE_TEST_SUITE_P(
    Cards, ReadRenderedCard,
    testing::Values(
        CardCase{"black border", 0, style(BorderStyle::Black, NumberStyle::Padded, false, false), "0168"},
        CardCase{"bold bottom type", 2, style(BorderStyle::Black, NumberStyle::Padded, true, false), "0149"},
        CardCase{"number with the set's total", 5,
                 style(BorderStyle::Black, NumberStyle::WithTotal, false, false), "158"},
        CardCase{"white border, dark bottom type", 3,
                 style(BorderStyle::White, NumberStyle::Padded, false, false), "0033"},
        CardCase{"light name on a dark bar", 1, style(BorderStyle::Black, NumberStyle::Padded, false, true),
                 "0267"},
        CardCase{"borderless", 10, style(BorderStyle::Borderless, NumberStyle::Padded, true, false),
                 "0139"}));

}  // namespace
}  // namespace qm
