#pragma once
// "Export Data": the period, the ten data sets of data_export_sets.h as
// cards, and the way into the custom sales report. An export asks where to
// save first, then reads and writes its file a record at a time off the UI
// thread while the status card follows it. One export at a time; a page
// closed meanwhile stops it, writing and saying nothing.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "models/date_time.h"
#include "screens/reports/export_widgets.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace tallyvo {

struct ExportJob;

class DataExportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit DataExportScreen(AppContext& ctx, export_ui::ExportHooks hooks = {}, QWidget* parent = nullptr);
    ~DataExportScreen() override;

    bool isExporting() const { return exporting_; }
    // The status card's text; empty while no export runs.
    QString exportStatus() const;
    DateTime startDate() const { return start_; }
    DateTime endDate() const { return end_; }
    void setPeriod(const DateTime& start, const DateTime& end);

    // A card's tap: ignored while an export runs.
    void exportData(const std::string& key);
    // The presets: "Today", "7 Days", "30 Days", "This Month", "This Year".
    void applyPreset(const QString& chip);
    void openCustomReport();

signals:
    void exportFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void placeChips();
    void pollStatus();
    void finishExport();
    void writeSet(const std::string& key, const QString& path);

    export_ui::ExportHooks hooks_;
    DateTime start_;
    DateTime end_;
    bool exporting_ = false;
    std::shared_ptr<ExportJob> job_;

    QPushButton* startBox_;
    QPushButton* endBox_;
    QBoxLayout* dateRow_;
    QGridLayout* chipGrid_;
    std::vector<QPushButton*> chips_;
    int chipColumns_ = 0;
    QWidget* statusCard_;
    QLabel* statusText_;
    QTimer* poll_;
    std::vector<QLabel*> ranges_;        // per card: the period or "📦 All records"
    std::vector<QWidget*> spinners_;     // per card, while exporting
    std::vector<QLabel*> downloads_;     // per card, while idle
};

}  // namespace tallyvo
