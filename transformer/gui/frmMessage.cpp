#include "transformer/gui/frmMessage.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPointer>

#include "common/UserInterface.h"
#include "common/gui/Pictures.h"
#include "common/gui/Twips.h"

namespace {

QPointer<frmMessage>& TheInstance() {
  static QPointer<frmMessage> instance;
  return instance;
}

}  // namespace

frmMessage* frmMessage::Instance() {
  if (!TheInstance()) TheInstance() = new frmMessage;
  return TheInstance();
}

frmMessage* frmMessage::Existing() { return TheInstance(); }

void frmMessage::ReleaseInstance() { delete TheInstance().data(); }

frmMessage::frmMessage() {
  setObjectName(QStringLiteral("frmMessage"));
  setWindowTitle(QStringLiteral("Message"));
  setWindowIcon(QuillmereIcon());
  setFont(SansFont(8.25, false));
  resize(TwipsSize(11385, 4215));
  txtMessage = new QPlainTextEdit(this);
  txtMessage->setObjectName(QStringLiteral("txtMessage"));
  txtMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PlaceInTwips(txtMessage, 45, 45, 11130, 4065);
  SetWindowZOrder(true);
}

void frmMessage::SetWindowZOrder(bool topmost) {
  setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
}

void frmMessage::ShowMessage(const std::string& sMsg, const std::string& sTitle) {
  if (!sTitle.empty()) setWindowTitle(QString::fromStdString(ToTerminalText(sTitle)));
  txtMessage->setPlainText(QString::fromStdString(ToTerminalText(sMsg)));
}

void frmMessage::ShowModeless() {
  show();
  raise();
}

void frmMessage::ShowModal() {
  setWindowModality(Qt::ApplicationModal);
  ShowModeless();
  QEventLoop loop;
  modal_loop_ = &loop;
  loop.exec();
  // closeEvent has cleared modal_loop_ and may already have deleted this
  // window: nothing here touches a member any more.
}

std::optional<frmMessage::TwipsPlace> frmMessage::TextBoxPlace(long long outer_width,
                                                               long long outer_height) {
  if (outer_width <= 1000 || outer_height <= 1000) return std::nullopt;
  return TwipsPlace{100, 100, outer_width - 200, outer_height - 500};
}

void frmMessage::Form_Resize() {
  if (isMinimized()) return;
  const QRect outer = frameGeometry();
  const auto place = TextBoxPlace(PixelsToTwips(outer.width()), PixelsToTwips(outer.height()));
  if (!place) return;
  txtMessage->setGeometry(TwipsToPixels(place->left), TwipsToPixels(place->top),
                          TwipsToPixels(place->width), TwipsToPixels(place->height));
}

void frmMessage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form_Resize();
}

void frmMessage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Form_Resize();
}

void frmMessage::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (QEventLoop* loop = modal_loop_) {
    modal_loop_ = nullptr;
    loop->quit();
  }
  // Closing unloads the window: the next ShowMessage starts a fresh one.
  if (TheInstance() == this) TheInstance() = nullptr;
  deleteLater();
}
