#pragma once

#include <QDialog>

class Ui_protocolInfoDialog;

// A small frameless dialog with the information that goes with a stimulation protocol
// template: two blocks of text and a link button that opens the reference in the web browser.
// The texts come from template files and are shown as plain text; the button opens only
// http and https addresses.
class protocolInfoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit protocolInfoDialog(QWidget *parent = nullptr);
    ~protocolInfoDialog() override;

    void setProtocolText(QString text);
    void setProtocolText2(QString text);
    // The button's text is the address it opens.
    void setReferenceLink(QString link);

private slots:
    void on_pushButton_clicked();
    void on_cancel_clicked();
    void on_btnReference_clicked();

private:
    Ui_protocolInfoDialog *ui;
};
