#pragma once
// Creates many products at once from a CSV file: checks the file, lists the
// good rows with a tick box each and the problems found, and creates the
// ticked rows one by one. Also writes a template file.

#include <QStringList>

#include <vector>

#include "components/app_bar.h"
#include "utils/product_import.h"

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QWidget;

namespace tallyvo {

class BulkProductImportScreen : public PageScaffold {
    Q_OBJECT
public:
    explicit BulkProductImportScreen(AppContext& ctx, QWidget* parent = nullptr);

    // What the pick and save buttons do after their file dialogs.
    void readFile(const QString& path);
    void writeTemplate(const QString& path);
    // Ticks every row (true) or none.
    void toggleAll(bool on = true);
    void importProducts();

    bool isImporting() const { return importing_; }
    bool isReading() const { return reading_; }
    int importedCount() const { return imported_; }
    QStandardItemModel* rowsModel() const { return model_; }
    const QStringList& warnings() const { return warnings_; }

private:
    void pickFile();
    void downloadTemplate();
    void applyPreview(product_import::ImportPreview preview, const QString& fileName);
    void finishImport(int imported, int ticked, const QStringList& failures);
    int tickedCount() const;
    void refresh();

    std::vector<product_import::ImportRow> rows_;
    QStringList warnings_;
    QString fileName_;
    bool importing_ = false;
    bool importDone_ = false;  // these rows are in the books: never twice
    bool reading_ = false;
    int imported_ = 0;
    int importTotal_ = 0;

    QPushButton* pickButton_ = nullptr;
    QPushButton* templateButton_ = nullptr;
    QLabel* warningsBox_ = nullptr;
    QWidget* rowsBar_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    QLabel* selectedText_ = nullptr;
    QLabel* progressText_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* prompt_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QStandardItemModel* model_ = nullptr;
};

}  // namespace tallyvo
