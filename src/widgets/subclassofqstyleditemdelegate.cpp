#include "subclassofqstyleditemdelegate.h"

SubclassOfQStyledItemDelegate::SubclassOfQStyledItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

SubclassOfQStyledItemDelegate::~SubclassOfQStyledItemDelegate() = default;

void SubclassOfQStyledItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    // The view's own option is changed, as the view expects of this delegate.
    auto &changed = const_cast<QStyleOptionViewItem &>(option);
    changed.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    changed.showDecorationSelected = false;
    QStyledItemDelegate::paint(painter, changed, index);
}
