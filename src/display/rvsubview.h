#pragma once

#include <QWidget>

class QScrollBar;
class RVView;
namespace Ui {
class RVSubView;
}

// The presenter's window: full screen on the right half of the desktop, showing the main
// view's scene mirrored and nothing else. Its position bar follows the place but is never
// shown: a bar on the glass would only distract the presenter.
class RVSubView : public QWidget
{
    Q_OBJECT

public:
    explicit RVSubView(QWidget *parent = nullptr);
    ~RVSubView() override;

    void addView(QWidget *view);
    /// The hidden position bar, kept in step with the place.
    QScrollBar *scrollBar() const { return m_scrollBar; }

    /// Shows the window full screen on the right half of the desktop, with subScreenView
    /// showing mainView's scene mirrored. On a desktop less than twice as wide as high it
    /// shows the "sub-screen not open!" warning over warningParent instead and returns false.
    bool switchOn(RVView *subScreenView, RVView *mainView, QWidget *warningParent);
    /// Hides the window if it is shown.
    void switchOff();

private:
    QScrollBar *m_scrollBar = nullptr;
    Ui::RVSubView *ui = nullptr;
};
