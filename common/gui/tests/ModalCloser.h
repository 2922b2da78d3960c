// Answers the next modal dialog from a timer, so a test that shows a real
// QMessageBox or QFileDialog never waits for a user.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Calls `answer` with the modal dialog once one is open (polling the event
// loop), at most `attempts` times 20 ms apart.
inline void AnswerNextModal(std::function<void(QDialog*)> answer, int attempts = 200) {
  QTimer::singleShot(20, [answer, attempts] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      answer(dialog);
    } else if (attempts > 0) {
      AnswerNextModal(answer, attempts - 1);
    }
  });
}
