#pragma once
// Progress shown while slow work runs: a turning arc, and a cover that puts
// one over a page and keeps clicks away from it meanwhile.

#include <QColor>
#include <QWidget>

class QTimer;

namespace tallyvo {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QColor color = QColor(0x19, 0x76, 0xD2), int size = 36,
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int angle_ = 0;
    QTimer* timer_;
};

// Covers its parent completely (objectName "busyOverlay"). Each begin()
// needs one end(); the cover shows while any is open.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    // The cover of `page`, created on first use.
    static BusyOverlay* of(QWidget* page);
    // Whether a cover shows over `page`.
    static bool isBusy(const QWidget* page);

    void begin();
    void end();
    int openCount() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BusyOverlay(QWidget* page);
    int count_ = 0;
};

}  // namespace tallyvo
