/*
 * Shows the protocol texts as plain text. It opens the reference button's text in the browser only
 * when that text parses as an http or https address with a host.
 */
#include "protocolinfodialog.h"

#include "ui_protocolinfodialog.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

protocolInfoDialog::protocolInfoDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_protocolInfoDialog)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
}

protocolInfoDialog::~protocolInfoDialog()
{
    // The dialog owns the generated form made in the constructor.
    delete ui;
}

void protocolInfoDialog::setProtocolText(QString text)
{
    ui->protocolTextBrowser->setPlainText(text);
}

void protocolInfoDialog::setProtocolText2(QString text)
{
    ui->protocolTextBrowser_2->setPlainText(text);
}

void protocolInfoDialog::setReferenceLink(QString link)
{
    ui->btnReference->setText(link);
}

void protocolInfoDialog::on_pushButton_clicked()
{
    accept();
}

void protocolInfoDialog::on_cancel_clicked()
{
    // Both buttons accept, so closing with either one reports the dialog as accepted.
    accept();
}

void protocolInfoDialog::on_btnReference_clicked()
{
    const QString text = ui->btnReference->text().trimmed();
    if (text.isEmpty())
        return;
    // The address comes from a template file: only web addresses go to the browser.
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // Text without a scheme, with another scheme or with no host is only logged.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        qDebug().noquote() << "protocolInfoDialog::on_btnReference_clicked: not opening" << text;
        return;
    }
    QDesktopServices::openUrl(url);
}
