// Quillmere's window for long texts: results of a run, job texts of a control
// file, the usage text. One multi-line text box in a resizable window that
// stays above all ordinary windows. There is one instance per program: it is
// created by the first ShowMessage and lives until the user closes it.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QEventLoop;
class QPlainTextEdit;

class frmMessage : public QWidget {
 public:
  // The program's instance, created (loaded, not shown) when there is none.
  static frmMessage* Instance();
  // The instance if one is loaded, else nullptr.
  static frmMessage* Existing();
  // Deletes the instance (at the end of the program and in tests).
  static void ReleaseInstance();

  // Replaces the whole text; a non-empty title becomes the caption ("Message"
  // on a fresh window). Does not show the window.
  void ShowMessage(const std::string& sMsg, const std::string& sTitle);

  // Shows the window; ShowModal returns once the user has closed it.
  void ShowModeless();
  void ShowModal();

  // The layout rule of the text box, run on every resize and when shown:
  // nothing while minimised or while the outer size is not above 1000 by 1000
  // twips; otherwise the box at 100, 100 twips, outer width - 200 wide and
  // outer height - 500 high (64-bit twips, so no size overflows).
  void Form_Resize();

  // The rule itself: the text box's place in twips (left, top, width, height)
  // for an outer size in twips, or nothing when the box stays as it is.
  struct TwipsPlace {
    long long left, top, width, height;
    bool operator==(const TwipsPlace&) const = default;
  };
  static std::optional<TwipsPlace> TextBoxPlace(long long outer_width, long long outer_height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  frmMessage();
  void SetWindowZOrder(bool topmost);

  QPlainTextEdit* txtMessage = nullptr;
  QEventLoop* modal_loop_ = nullptr;
};
