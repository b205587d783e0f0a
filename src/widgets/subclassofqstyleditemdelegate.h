#pragma once

#include <QStyledItemDelegate>

// Paints items without the focus frame, the hover highlight and the selection
// highlight over the decoration.
class SubclassOfQStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SubclassOfQStyledItemDelegate(QObject *parent = nullptr);
    ~SubclassOfQStyledItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
