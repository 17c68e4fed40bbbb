// Failure texts quote servers and files at any length: each one shows whole, wrapped inside the
// window, even at the window's smallest size.

#include "app/BrenvikApp.h"
#include "app/OnboardingView.h"
#include "design/ErrorTextView.h"
#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace qm::app {
namespace {

// Two lines as libpq words a refused connection, then a path with no place to break.
const QString kLongText = QStringLiteral(
    "connection to server at \"localhost\" (127.0.0.1), port 5432 failed: Connection refused\n"
    "\tIs the server running on that host and accepting TCP/IP connections? A server with the "
    "specified hostname could not be found, and the request was not sent. "
    "/home/someone/.local/share/Brenvik/a-very-long-folder-name-without-any-place-to-break-it/"
    "default-cards-20250102030405-and-then-some-more-characters.json");

void expectWhole(const design::ErrorTextView* view, const QWidget* window, const QString& text) {
  QApplication::processEvents();
  EXPECT_EQ(view->text(), text);
  ASSERT_TRUE(view->isVisible());
  EXPECT_FALSE(view->acceptRichText());
  EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  // Tall enough for every line at the width it has, and no line wider than that width.
  EXPECT_GE(view->height(), view->heightForWidth(view->width()));
  EXPECT_LE(view->document()->idealWidth(), view->viewport()->width() + 1);
  EXPECT_GT(view->width(), 300) << "laid out at the column's width, not squeezed";
  const QRect inWindow(view->mapTo(window, QPoint(0, 0)), view->size());
  EXPECT_TRUE(window->rect().contains(inWindow))
      << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
}

class StartUpErrorText : public test::PgTest {};

TEST_F(StartUpErrorText, ShowsWholeAtTheMinimumWindowSize) {
  // A configured name with unsafe characters fails start-up, with the name quoted in the text.
  AppEnvironment::Options o;
  o.loadConfig = [server = db().server()] {
    DatabaseConfig c;
    c.host = QString::fromStdString(server.host);
    c.port = server.port;
    c.username = QString::fromStdString(server.user);
    c.database = kLongText;
    return c;
  };
  BrenvikApp app({o, nullptr, {}, {}});
  app.show();
  QMainWindow* window = app.mainWindow();
  window->resize(window->minimumSize());
  auto boot = app.env().bootstrap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
  QApplication::processEvents();
  ASSERT_EQ(app.env().phase().kind, AppEnvironment::Phase::Kind::error);
  EXPECT_EQ(window->size(), QSize(1000, 700));
  ASSERT_EQ(app.rootView()->currentWidget(), app.rootView()->errorPage());
  expectWhole(app.rootView()->errorText(), window, app.env().phase().text);
  EXPECT_TRUE(app.env().phase().text.endsWith(kLongText));
}

TEST(FirstRunErrorText, ShowsWholeAtTheMinimumWindowSize) {
  AppEnvironment::Options o;
  o.loadConfig = [] {
    DatabaseConfig c = DatabaseConfig::defaults();
    c.port = 1;
    return c;
  };
  AppEnvironment env(o);
  QMainWindow window;
  window.setMinimumSize(1000, 700);
  auto* view =
      new OnboardingView(env, [](const CatalogueImporter::ProgressHandler&) -> CatalogueImporter::Outcome {
        throw std::runtime_error(kLongText.toStdString());
      });
  window.setCentralWidget(view);
  window.resize(1000, 700);
  window.show();
  QSignalSpy finished(view, &OnboardingView::flowFinished);
  view->button()->click();
  // Counted, not waited on: a failure that comes at once may end the flow inside the click.
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 30000));
  expectWhole(view->errorLabel(), &window, kLongText);
}

}  // namespace
}  // namespace qm::app
