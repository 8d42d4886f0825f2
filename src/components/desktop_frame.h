#pragma once
// The page sidebar beside inner pages on wide windows.

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

struct AppContext;
class Navigator;

// Marks a widget whose pages already have a sidebar around them.
namespace SidebarScope {
void mark(QWidget* widget, bool present = true);
// True when the widget or one above it is marked.
bool isPresent(const QWidget* widget);
}  // namespace SidebarScope

// Framed when the window is wider than 800 pixels.
constexpr bool framedAt(int windowWidth) { return windowWidth > 800; }

// 250 pixels of blue: the firm's header over the signed-in role's name, the
// role's own menu ("sidebarEntry0", ...; each opens its page, after asking
// when the shown page holds unsaved input), the language switch and the
// sign-out button.
class AppSidebar : public QWidget {
    Q_OBJECT
public:
    explicit AppSidebar(AppContext& ctx, QWidget* parent = nullptr);

private:
    void retranslate();

    AppContext& ctx_;
    QLabel* firm_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* barSpace_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// Shows `page` alone, or beside an AppSidebar when the window is wide and no
// sidebar is above. The page is never rebuilt: it moves between the two.
class DesktopLayoutWrapper : public QWidget {
    Q_OBJECT
public:
    DesktopLayoutWrapper(AppContext& ctx, QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }
    bool isFramed() const { return sidebar_ && sidebar_->isVisibleTo(this); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_();

    AppContext& ctx_;
    QWidget* page_;
    AppSidebar* sidebar_ = nullptr;
    QWidget* watchedWindow_ = nullptr;
};

// Named routes that are framed go through this (main and test set-ups call it).
void useDesktopFrame(Navigator& navigator, AppContext& ctx);

}  // namespace tallyvo
