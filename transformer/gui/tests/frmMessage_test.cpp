/*
 * Drives the message window through its one shared instance: Instance creates it on demand,
 * Existing looks without creating, and ReleaseInstance after each fixture test keeps text and
 * caption from reaching the next one. The placement rule is checked first as plain arithmetic in
 * twips, then on the geometry of the real window.
 */
#include "transformer/gui/frmMessage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "common/gui/Twips.h"

namespace {

class frmMessageTest : public ::testing::Test {
 protected:
  void TearDown() override { frmMessage::ReleaseInstance(); }
  QPlainTextEdit* Box(frmMessage* window) { return window->findChild<QPlainTextEdit*>("txtMessage"); }
};

TEST_F(frmMessageTest, OneInstanceWithCaptionKeptForAnEmptyTitle) {
  EXPECT_EQ(frmMessage::Existing(), nullptr);
  frmMessage* window = frmMessage::Instance();
  EXPECT_EQ(frmMessage::Instance(), window);
  EXPECT_FALSE(window->isVisible());  // loaded, not shown
  // The CR LF pair must become a single line break, so the box holds two blocks.
  window->ShowMessage("line 1\r\nline 2 is a rather long line", "");
  EXPECT_EQ(window->windowTitle(), "Message");
  EXPECT_EQ(Box(window)->toPlainText(), "line 1\nline 2 is a rather long line");
  EXPECT_EQ(Box(window)->document()->blockCount(), 2);
  EXPECT_EQ(Box(window)->lineWrapMode(), QPlainTextEdit::NoWrap);
  window->ShowMessage("", "Quillmere USAGES:");
  EXPECT_EQ(window->windowTitle(), "Quillmere USAGES:");
  EXPECT_TRUE(Box(window)->toPlainText().isEmpty());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

// A window side of 1000 twips or less gives no place. Otherwise the box starts at 100, 100 and is
// 200 narrower and 500 lower than the window: 1001 x 1001 gives 801 x 501.
TEST(frmMessageRule, TextBoxPlaceInTwips) {
  using Place = frmMessage::TwipsPlace;
  struct {
    long long width, height;
    std::optional<Place> place;
  } cases[] = {
      {1000, 5000, {}},
      {5000, 1000, {}},
      {-5, -5, {}},
      {1001, 1001, Place{100, 100, 801, 501}},
      {11505, 4710, Place{100, 100, 11305, 4210}},
      {40000, 50000, Place{100, 100, 39800, 49500}},  // past the 16-bit range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frmMessage::TextBoxPlace(c.width, c.height), c.place) << c.width << "x" << c.height;
  }
}

TEST_F(frmMessageTest, ResizeRuleInTwips) {
  frmMessage* window = frmMessage::Instance();
  EXPECT_EQ(Box(window)->geometry(), TwipsRect(45, 45, 11130, 4065));
  window->ShowModeless();
  // Shown: the box moves to 100, 100 and follows the window.
  const QSize outer = window->frameGeometry().size();
  // The outer size is turned into twips before the margins are taken off, so that the rounding
  // equals the window's own.
  EXPECT_EQ(Box(window)->geometry(),
            QRect(TwipsToPixels(100), TwipsToPixels(100),
                  TwipsToPixels(PixelsToTwips(outer.width()) - 200),
                  TwipsToPixels(PixelsToTwips(outer.height()) - 500)));
  // Far beyond 32767 twips: no overflow.
  window->resize(4000, 3000);
  const int frame_w = window->frameGeometry().width();
  EXPECT_EQ(Box(window)->width(), TwipsToPixels(PixelsToTwips(frame_w) - 200));
  EXPECT_GT(PixelsToTwips(frame_w), 32767);
  // Minimised: nothing changes.
  const QRect big = Box(window)->geometry();
  window->setWindowState(Qt::WindowMinimized);
  window->Form_Resize();
  EXPECT_EQ(Box(window)->geometry(), big);
}

TEST_F(frmMessageTest, ModalShowReturnsWhenClosedAndTheNextMessageStartsFresh) {
  frmMessage* window = frmMessage::Instance();
  window->ShowMessage("text", "Title");
  // Queued before ShowModal, which blocks until the window closes; the timer fires inside its
  // event loop.
  QTimer::singleShot(50, [] { frmMessage::Existing()->close(); });
  window->ShowModal();
  // No event loop runs here, so the deferred deletion of the closed window must be delivered by
  // hand before Existing can be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frmMessage::Existing(), nullptr);
  EXPECT_EQ(frmMessage::Instance()->windowTitle(), "Message");
}

}  // namespace
