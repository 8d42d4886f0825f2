#include "screens/products/product_import_job.h"

#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

#include "services/commission_service.h"

namespace tallyvo {

ProductImportJob::ProductImportJob(std::vector<product_import::ImportRow> rows, Writer writer)
    : rows_(std::move(rows)), writer_(std::move(writer)) {}

void ProductImportJob::start() {
    // The worker reports through queued calls to this object's thread; the
    // job stays alive until its last report has been delivered.
    (void)QtConcurrent::run([this] {
        // Rows go to the database a run at a time: the progress moves with
        // each run, and each row keeps its own refusal.
        constexpr std::size_t kPerRun = 200;
        int imported = 0;
        QStringList failures;
        const auto failed = [&](const std::string& name, const std::string& why) {
            failures << QStringLiteral("Failed: %1 — %2").arg(QString::fromStdString(name), QString::fromUtf8(why.c_str()));
        };
        for (std::size_t from = 0; from < rows_.size(); from += kPerRun) {
            std::vector<ProductModel> run;
            std::vector<std::string> names;
            for (std::size_t i = from; i < std::min(rows_.size(), from + kPerRun); ++i) {
                const std::string name = rows_[i].get("name");
                try {
                    run.push_back(product_import::productFromRow(rows_[i], newUuid(), clock::now()));
                    names.push_back(name);
                } catch (const std::exception& e) {
                    failed(name, e.what());
                }
            }
            if (run.empty()) continue;
            try {
                const std::vector<std::string> refusals = writer_(run);
                for (std::size_t k = 0; k < run.size(); ++k) {
                    if (k < refusals.size() && !refusals[k].empty()) failed(names[k], refusals[k]);
                    else ++imported;
                }
            } catch (const std::exception& e) {
                for (const auto& name : names) failed(name, e.what());
            }
            QMetaObject::invokeMethod(this, [this, imported] { emit progress(imported); }, Qt::QueuedConnection);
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
