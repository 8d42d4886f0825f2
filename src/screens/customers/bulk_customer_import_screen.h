#pragma once
// Creates many customers from a CSV file: the file is read and checked
// into a preview with a tick per row and the skipped rows as warnings; the
// ticked rows are written one after another off the UI thread, with the
// count shown as it grows. Imported rows leave the preview, so a second
// import cannot create them again; leaving the screen stops an import
// after the row being written. Finishes through finishForm with true.

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/app_bar.h"
#include "utils/customer_rules.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace tallyvo {

struct ImportJob;

struct BulkImportHooks {
    // The file to read, "" when cancelled; without it a file dialog asks.
    std::function<QString(QWidget* parent)> chooseFile{};
    // Where the template is saved, "" when cancelled; without it a save dialog asks.
    std::function<QString(QWidget* parent)> chooseTemplatePath{};
};

class BulkCustomerImportScreen : public PageScaffold {
    Q_OBJECT
public:
    using Hooks = BulkImportHooks;
    explicit BulkCustomerImportScreen(AppContext& ctx, Hooks hooks = {}, QWidget* parent = nullptr);
    ~BulkCustomerImportScreen() override;

    bool isImporting() const { return job_ != nullptr; }
    std::size_t rowCount() const { return rows_.size(); }
    const std::vector<std::string>& warnings() const { return warnings_; }

    void pickFile();
    // Reads one file as picking it would.
    void readFile(const QString& path);
    void toggleAll(bool value);
    void importCustomers();
    void downloadTemplate();

signals:
    // The number of customers created so far in the running import.
    void progressed(int created);
    void importFinished();

private:
    void render();
    void renderProgress();
    void tick();
    void finishImport();
    int tickedCount() const;

    Hooks hooks_;
    std::vector<customer_rules::ImportRow> rows_;
    std::vector<bool> ticks_;
    std::vector<std::string> warnings_;
    QString fileName_;
    std::shared_ptr<ImportJob> job_;
    int lastReported_ = -1;

    QPushButton* pickButton_;
    QPushButton* templateButton_;
    QLabel* warningsBox_;
    QWidget* rowsHeader_;
    QCheckBox* allBox_;
    QLabel* selectedText_;
    QLabel* importingText_;
    QListWidget* list_;
    QLabel* emptyText_;
    QPushButton* importButton_;
    QTimer* poll_;
};

}  // namespace tallyvo
