#pragma once
// "Routes": the business's active sales routes from the shared RouteService,
// searched as typed. Owners and storekeepers (action::editRoutes) add a
// route or open one in the form; the list reloads when the form saves.

#include <QWidget>

#include "components/app_bar.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tallyvo {

class CardList;
struct RouteModel;

class RouteListScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit RouteListScreen(AppContext& ctx, QWidget* parent = nullptr);

    // RouteService::loadRoutes off the user-interface thread.
    void loadRoutes();
    bool canEdit() const;

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void openForm(const RouteModel* route);

    QLineEdit* search_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* errorView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    CardList* list_ = nullptr;
    QPushButton* fab_ = nullptr;
};

}  // namespace tallyvo
