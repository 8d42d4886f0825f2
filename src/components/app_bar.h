#pragma once
// The blue bar at the top of a page and the page that carries one.

#include <QString>
#include <QWidget>

#include <any>
#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tallyvo {

struct AppContext;

// 56 pixels high, title centred in white; an optional back button at the
// left and action buttons at the right.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Shows a back arrow that calls `onBack` (objectName "appBarBack").
    void setBackAction(std::function<void()> onBack);
    // Adds a widget (usually a QToolButton) to the right-hand actions.
    void addAction(QWidget* action);
    // A white icon button for the actions; objectName is how tests find it.
    QToolButton* addIconAction(const QString& objectName, const QString& glyph,
                               const QString& tooltip, std::function<void()> onClick);
    // The "⟳" icon button, tooltip "Refresh", of a page that reads again.
    QToolButton* addRefreshAction(const QString& objectName, std::function<void()> onClick);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Centred while the sides leave it room; else it starts after the left
    // side and takes all the width the actions leave.
    void placeTitle();

    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    QLabel* title_;
    QToolButton* back_;
    QHBoxLayout* actions_;
    std::function<void()> onBack_;
};

// A page: an app bar over a body. When the page sits above another in the
// navigator, the bar shows a back arrow that pops it.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    PageScaffold(AppContext& ctx, const QString& title, QWidget* parent = nullptr);

    AppBar* appBar() const { return appBar_; }
    // The body's vertical layout (margins 16, spacing 12).
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }
    QWidget* body() const { return body_; }
    // Closes the page, handing `result` to whoever pushed it.
    void close(std::any result = {});

protected:
    AppContext& ctx_;
    void showEvent(QShowEvent* event) override;

private:
    AppBar* appBar_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
};

}  // namespace tallyvo
