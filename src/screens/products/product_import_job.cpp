#include "screens/products/product_import_job.h"

#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "services/commission_service.h"

namespace tallyvo {

ProductImportJob::ProductImportJob(std::vector<product_import::ImportRow> rows, Writer writer)
    : rows_(std::move(rows)), writer_(std::move(writer)) {}

void ProductImportJob::start() {
    // The worker reports through queued calls to this object's thread; the
    // job stays alive until its last report has been delivered.
    (void)QtConcurrent::run([this] {
        int imported = 0;
        QStringList failures;
        for (const auto& row : rows_) {
            const std::string name = row.get("name");
            try {
                writer_(product_import::productFromRow(row, newUuid(), clock::now()));
                ++imported;
                QMetaObject::invokeMethod(this, [this, imported] { emit progress(imported); }, Qt::QueuedConnection);
            } catch (const std::exception& e) {
                failures << QStringLiteral("Failed: %1 — %2").arg(QString::fromStdString(name), QString::fromUtf8(e.what()));
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, imported, failures] {
                emit finished(imported, failures);
                deleteLater();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tallyvo

#include "moc_product_import_job.cpp"
