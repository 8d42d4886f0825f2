/*
 * Builds a page titled "Not Found" whose body is a single centred label naming the route asked
 * for; the stretch of 1 gives that label the body's free height.
 */
#include "components/not_found_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tallyvo {

NotFoundPage::NotFoundPage(AppContext& ctx, const QString& routeName, QWidget* parent)
    : PageScaffold(ctx, QStringLiteral("Not Found"), parent) {
    setObjectName(QStringLiteral("notFoundPage"));
    auto* text = new QLabel(QStringLiteral("Route ") + routeName + QStringLiteral(" not found"), body());
    text->setObjectName(QStringLiteral("notFoundText"));
    text->setAlignment(Qt::AlignCenter);
    bodyLayout()->addWidget(text, 1);
}

}  // namespace tallyvo

#include "moc_not_found_page.cpp"
