#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

// Message boxes, colour choosers and the settings dialog run their own event loops: the
// handler is run on the next modal dialog of type T once it is up. After ten seconds it gives
// up and rejects whatever is modal, so a missing dialog fails the test instead of hanging it.
template<typename T> void onNextModal(std::function<void(T *)> handle)
{
    auto *timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handle, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<T *>(modal); dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            handle(dialog);
        } else if (deadline->hasExpired()) {
            timer->stop();
            timer->deleteLater();
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
        }
    });
    timer->start(10);
}
