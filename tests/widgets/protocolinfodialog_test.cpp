/*
 * Tests protocolInfoDialog's designed layout, that its OK and close buttons both accept and hide
 * it, which reference links its reference button opens, and that both text browsers show markup as
 * plain text. UrlHandlers registers a UrlCatcher as the QDesktopServices handler for the listed
 * schemes while it lives, so a click records the URL instead of launching anything. The link cases
 * share one catcher and clear its list before each click. An optional screenshot of a filled-in
 * dialog is saved when VEYRA_SCREENSHOT_DIR is set.
 */
#include "protocolinfodialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Collects every URL handed to the desktop-services handler; setUrlHandler names the slot by the
// string "open", so renaming the slot breaks the hookup.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs in arrival order; a test expects exactly one entry per opened link and none for a
    // refused one.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Stands in for the browser for the schemes the test names, as long as it lives.
class UrlHandlers
{
public:
    // Each scheme is routed to the same catcher, so URLs from all schemes end up in one list.
    explicit UrlHandlers(const QStringList &schemes)
        : _schemes(schemes)
    {
        for (const QString &s : schemes)
            QDesktopServices::setUrlHandler(s, &catcher, "open");
    }
    // Unregisters each scheme so later tests get default URL handling again.
    ~UrlHandlers()
    {
        for (const QString &s : _schemes)
            QDesktopServices::unsetUrlHandler(s);
    }
    UrlCatcher catcher;

private:
    QStringList _schemes;
};

TEST(ProtocolInfoDialog, FormAsDesigned)
{
    protocolInfoDialog d;
    EXPECT_EQ(d.size(), QSize(838, 273));
    EXPECT_EQ(d.objectName(), QStringLiteral("protocolInfoDialog"));
    // Qt::Dialog is masked out, so the comparison fails if any flag other than FramelessWindowHint
    // is set.
    EXPECT_EQ(d.windowFlags() & ~Qt::Dialog, Qt::FramelessWindowHint);
    const QStringList order{QStringLiteral("label"), QStringLiteral("pushButton"), QStringLiteral("protocolTextBrowser"),
                            QStringLiteral("protocolTextBrowser_2"), QStringLiteral("btnReference"),
                            QStringLiteral("cancel")};
    QStringList stacking;
    // children() follows creation order, and only widget children count, so the list checks the
    // order the widgets were built in.
    for (QObject *o : d.children())
        if (o->isWidgetType())
            stacking << o->objectName();
    EXPECT_EQ(stacking, order);

    auto *ok = d.findChild<QPushButton *>(QStringLiteral("pushButton"));
    auto *ref = d.findChild<QPushButton *>(QStringLiteral("btnReference"));
    auto *cancel = d.findChild<QToolButton *>(QStringLiteral("cancel"));
    auto *text = d.findChild<QTextBrowser *>(QStringLiteral("protocolTextBrowser"));
    auto *text2 = d.findChild<QTextBrowser *>(QStringLiteral("protocolTextBrowser_2"));
    // Stops here if any widget is missing, before the lines below dereference a null pointer.
    ASSERT_TRUE(ok && ref && cancel && text && text2);
    EXPECT_EQ(ok->geometry(), QRect(385, 240, 70, 23));
    EXPECT_EQ(text->geometry(), QRect(10, 138, 821, 91));
    EXPECT_EQ(text2->geometry(), QRect(10, 34, 821, 71));
    EXPECT_EQ(ref->geometry(), QRect(10, 108, 441, 23));
    EXPECT_EQ(cancel->geometry(), QRect(810, 3, 18, 18));
    EXPECT_EQ(ref->text(), QStringLiteral("Go to reference"));
    EXPECT_TRUE(ref->font().underline());
    EXPECT_EQ(ref->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(cancel->icon().isNull());
    EXPECT_EQ(cancel->iconSize(), QSize(16, 16));
    EXPECT_EQ(text->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(text2->frameShadow(), QFrame::Plain);
}

TEST(ProtocolInfoDialog, OkAndCloseBothAccept)
{
    for (const char *button : {"pushButton", "cancel"}) {
        SCOPED_TRACE(button);
        protocolInfoDialog d;
        d.show();
        // Starting from Rejected makes an accept show up as a change in result().
        d.setResult(QDialog::Rejected);
        // QAbstractButton covers both the QPushButton OK and the QToolButton close button.
        auto *b = d.findChild<QAbstractButton *>(QLatin1String(button));
        ASSERT_TRUE(b);
        b->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.isVisible());
    }
}

TEST(ProtocolInfoDialog, OnlyWebLinksAreOpened)
{
    // Non-web schemes are registered too, so a link that slipped through would be recorded here
    // rather than opened by the system.
    UrlHandlers handlers({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                          QStringLiteral("javascript"), QStringLiteral("ftp")});
    protocolInfoDialog d;
    auto *ref = d.findChild<QPushButton *>(QStringLiteral("btnReference"));
    struct Case
    {
        const char *link;
        const char *opened; // nullptr: nothing is opened
    };
    // Surrounding spaces are trimmed, the scheme is lowercased and a space becomes %20 in the
    // fully encoded form; empty, blank, non-web, host-less and scheme-less links open nothing.
    const Case cases[] = {
        {"https://example.org/paper?id=1", "https://example.org/paper?id=1"},
        {"  HTTP://example.org/a b  ", "http://example.org/a%20b"},
        {"", nullptr},
        {"   ", nullptr},
        {"file:///etc/passwd", nullptr},
        {"file:C:/Windows/notepad.exe", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://example.org/x", nullptr},
        {"https://", nullptr},
        {"example.org/paper", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        handlers.catcher.urls.clear();
        d.setReferenceLink(QString::fromUtf8(c.link));
        ref->click();
        if (c.opened) {
            // Requires exactly one URL, which also makes first() valid on the next line.
            ASSERT_EQ(handlers.catcher.urls.size(), 1);
            EXPECT_EQ(handlers.catcher.urls.first().toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened));
        } else {
            EXPECT_TRUE(handlers.catcher.urls.isEmpty());
        }
    }
}

TEST(ProtocolInfoDialog, TemplateTextsShowTheirMarkupLiterally)
{
    protocolInfoDialog d;
    // Includes an image and a link pointing at local files; toPlainText must return the source
    // unchanged, so none of it is interpreted as HTML.
    const QString markup = QStringLiteral("<b>Bold?</b> <img src=\"file:///x.png\"> <a href=\"file:///x\">x</a> & more");
    d.setProtocolText(markup);
    d.setProtocolText2(QStringLiteral("<h1>Title</h1>\nsecond line"));
    auto *text = d.findChild<QTextBrowser *>(QStringLiteral("protocolTextBrowser"));
    auto *text2 = d.findChild<QTextBrowser *>(QStringLiteral("protocolTextBrowser_2"));
    EXPECT_EQ(text->toPlainText(), markup);
    EXPECT_EQ(text2->toPlainText(), QStringLiteral("<h1>Title</h1>\nsecond line"));

    // A picture for a person to look at: VEYRA_SCREENSHOT_DIR=<folder> writes it there.
    const QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    // Runs only when the variable names a folder, so ordinary runs write no file.
    if (!dir.isEmpty()) {
        d.setProtocolText(QStringLiteral("Anodal tDCS over the left DLPFC, 2 mA for 20 minutes, cathode over Fp2. "
                                         "<b>Markup stays text.</b>"));
        d.setProtocolText2(QStringLiteral("PA001: Depression (DLPFC)"));
        d.setReferenceLink(QStringLiteral("https://example.org/reference"));
        d.show();
        d.grab().save(QDir(dir).filePath(QStringLiteral("protocolinfodialog.png")));
    }
}

} // namespace

#include "protocolinfodialog_test.moc"
