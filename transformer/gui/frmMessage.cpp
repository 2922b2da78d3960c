#include "frmMessage.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPointer>

#include "Pictures.h"
#include "Twips.h"
#include "UserInterface.h"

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

void frmMessage::Form_Resize() {
  if (isMinimized()) return;
  const QRect outer = frameGeometry();
  const long long width = PixelsToTwips(outer.width());
  const long long height = PixelsToTwips(outer.height());
  if (width <= 1000 || height <= 1000) return;
  txtMessage->setGeometry(TwipsToPixels(100), TwipsToPixels(100), TwipsToPixels(width - 200),
                          TwipsToPixels(height - 500));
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
