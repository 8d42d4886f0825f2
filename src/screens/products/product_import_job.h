#pragma once
// Creates the products of an import, many to a write, on a worker thread.
// The job lives on its own, not under the screen that started it: leaving
// the screen does not stop it, and it deletes itself when done.

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

#include "models/product_model.h"
#include "utils/product_import.h"

namespace tallyvo {

class ProductImportJob : public QObject {
    Q_OBJECT
public:
    // Stores a run of products; per product "" when stored, else why not.
    // Raises when none could be written.
    using Writer = std::function<std::vector<std::string>(const std::vector<ProductModel>&)>;

    ProductImportJob(std::vector<product_import::ImportRow> rows, Writer writer);

    // Starts the work; signals arrive on the thread that called start().
    void start();

signals:
    // The number of products stored so far.
    void progress(int imported);
    // "Failed: <name> — <error>" for each row that was not stored.
    void finished(int imported, const QStringList& failures);

private:
    std::vector<product_import::ImportRow> rows_;
    Writer writer_;
};

}  // namespace tallyvo
