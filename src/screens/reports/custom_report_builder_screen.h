/*
 * Declares the screen that collects a period, a salesman and columns and exports them as a CSV
 * report. The setters do what the widgets do, so the form can also be driven from code, with the
 * getters and two signals showing how far it has got. Loading the salesmen and exporting are
 * asynchronous and each has its own flag.
 */
#pragma once
// "Custom Report Builder": the period, an optional salesman and the columns
// of custom_report_rows.h; the report covers the sales kept on this device
// and is built off the UI thread, then saved where the user picks.

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/date_time.h"
#include "models/user_model.h"
#include "screens/reports/custom_report_rows.h"
#include "screens/reports/export_widgets.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallyvo {

class CustomReportBuilderScreen : public PageScaffold {
    Q_OBJECT
public:
    CustomReportBuilderScreen(AppContext& ctx, const DateTime& startDate, const DateTime& endDate,
                              export_ui::ExportHooks hooks = {}, QWidget* parent = nullptr);

    const custom_report::ColumnChoice& columns() const { return choice_; }
    bool isExporting() const { return exporting_; }
    bool isLoadingSalesmen() const { return loadingSalesmen_; }
    DateTime startDate() const { return start_; }
    DateTime endDate() const { return end_; }
    const std::vector<UserModel>& salesmen() const { return salesmen_; }

    void setPeriod(const DateTime& start, const DateTime& end);
    // None clears the filter.
    void selectSalesman(const std::optional<UserModel>& salesman);
    void setColumn(const std::string& key, bool on);
    void selectAll();
    void selectNone();
    // Returns before the work is done; wait for exportFinished.
    void exportReport();

signals:
    // Emitted when loading ends, whether or not it succeeded.
    void salesmenLoaded();
    // Also emitted when no sales matched, when no path was picked or when the export failed.
    void exportFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadSalesmen();
    void render();
    void finishExport();

    export_ui::ExportHooks hooks_;
    DateTime start_;
    DateTime end_;
    bool loadingSalesmen_ = false;
    bool exporting_ = false;
    std::vector<UserModel> salesmen_;
    // A copy and not a pointer into salesmen_, so it stays valid when that list is replaced.
    std::optional<UserModel> salesman_;
    custom_report::ColumnChoice choice_;

    // The constructor sets these pointers; they have no value before that. The widgets belong to
    // their Qt parents.
    QStackedWidget* stack_;
    QBoxLayout* dateRow_;
    QPushButton* startBox_;
    QPushButton* endBox_;
    QComboBox* salesmanBox_;
    QToolButton* clearSalesman_;
    QLabel* commissionNote_;
    QLabel* badge_;
    // By column key, the same keys that choice_ uses.
    std::map<std::string, QCheckBox*> boxes_;
    std::vector<QLabel*> commissionHints_;
    QPushButton* exportButton_;
    QToolButton* selectAll_;
    QToolButton* selectNone_;
    QPushButton* inlineAll_;
    QPushButton* inlineNone_;
};

}  // namespace tallyvo
