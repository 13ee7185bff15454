// The Qt render, texts, tooltips, images and toolkit of the marking menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "QmarkTestApp.h"
#include "YelvMarkingMenus/Qt/QmarkMenuView.h"
#include "YelvMarkingMenus/Qt/QmarkRender.h"

using qmarkTest::ws;

namespace {

// A folder of its own for image files, removed afterwards.
class QmarkImageDir {
public:
    QmarkImageDir()
    {
        char pattern[] = "/tmp/qmark_imagesXXXXXX";
        const char* made = mkdtemp(pattern);
        m_dir = made ? made : "";
    }
    ~QmarkImageDir()
    {
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        if (!m_dir.empty())
            rmdir(m_dir.c_str());
    }
    std::string image(const char* name, int w, int h)
    {
        const std::string path = m_dir + "/" + name;
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(QColor(10, 20, 30));
        image.save(QString::fromStdString(path), "PNG");
        m_files.push_back(path);
        return path;
    }
    std::string missing() const { return m_dir + "/missing.png"; }

private:
    std::string m_dir;
    std::vector<std::string> m_files;
};

}  // namespace

TEST(QmarkToolkit, IsInstalledAndMakesQtParts)
{
    qmarkTest::app();
    EXPECT_EQ(markToolkit(), &QmarkToolkit::instance());
    krMarkMenu* menu = createMarkMenu();
    krMarkLinearMenu* list = createLinearMarkMenu();
    EXPECT_NE(dynamic_cast<QmarkMenu*>(menu), nullptr);
    EXPECT_NE(dynamic_cast<QmarkLinearMenu*>(list), nullptr);
    delete menu;
    delete list;
    EXPECT_FALSE(optionBoxIcon().isNull());
    EXPECT_FALSE(optionBoxIcon().availableSizes().isEmpty());
}

TEST(QmarkText, ItemsMeasureWithTheirFont)
{
    qmarkTest::app();
    struct Case {
        const char* text;
        int style;
        bool bold;
        bool italic;
    };
    const Case cases[] = {{"Brush", 0, false, false},
                          {"A rather longer entry", 1, true, false},
                          {"Two\nlines", 2, false, true},
                          {"x", 3, true, true}};
    for (const Case& c : cases) {
        const krMarkFontSpec spec(ws(""), c.style, 12);
        krMarkTextItem* item = QmarkToolkit::instance().createTextItem(ws(c.text), ws(""), 1, krMarkPosition(),
                                                                       spec, nullptr);
        const QmarkStyledText* styled = dynamic_cast<const QmarkStyledText*>(item->styledText());
        ASSERT_NE(styled, nullptr);
        EXPECT_EQ(styled->qfont().bold(), c.bold) << c.text;
        EXPECT_EQ(styled->qfont().italic(), c.italic) << c.text;
        const QRect box = QFontMetrics(styled->qfont()).boundingRect(QRect(), Qt::AlignCenter, QString::fromUtf8(c.text));
        EXPECT_EQ(item->height(), box.height() + 2.0f) << c.text;
        const float natural = box.width() + 2.0f * (box.height() + 2.0f) + 8.0f;
        EXPECT_EQ(item->width(), natural < 60.0f ? 60.0f : natural) << c.text;
        item->setFixedWidth(0.995f);
        EXPECT_EQ(item->width(), 0.995f);
        delete item;
    }
}

TEST(QmarkTooltip, LaysOutBelowTheItemCorner)
{
    qmarkTest::app();
    QmarkTooltip tip(ws("Pencil"));
    const krLinear::Range2d range(krLinear::Point2(-20.0, -10.0), krLinear::Point2(20.0, 10.0));
    tip.layoutTip(range, krLinear::Point2(300.0, 200.0), krLinear::Point2(0.0, 0.0));
    EXPECT_EQ(tip.rect().topLeft(), QPointF(315.0, 205.0));
    const QRect box = QFontMetrics(QApplication::font()).boundingRect(QStringLiteral("Pencil"));
    EXPECT_EQ(tip.rect().width(), box.width() + 6.0);
    EXPECT_EQ(tip.rect().height(), box.height() + 4.0);

    QmarkTooltip empty(ws(""));
    empty.layoutTip(range, krLinear::Point2(300.0, 200.0), krLinear::Point2(0.0, 0.0));
    EXPECT_TRUE(empty.rect().isNull());
}

TEST(QmarkImage, LoadsFilesAndChecksSizes)
{
    qmarkTest::app();
    QmarkImageDir dir;
    const std::string a = dir.image("a.png", 20, 16), b = dir.image("b.png", 20, 16), c = dir.image("c.png", 21, 16);
    QmarkImage good(ws(a.c_str()));
    EXPECT_EQ(good.width(), 20);
    EXPECT_EQ(good.height(), 16);
    QmarkImage bad(ws(dir.missing().c_str()));
    EXPECT_EQ(bad.width(), 0);

    QtMarkImageItem item(ws(a.c_str()), ws(b.c_str()), ws(""), ws("tip"), 1, krMarkPosition(), nullptr);
    EXPECT_EQ(item.width(), 25.0f);
    const std::string others[] = {c, dir.missing()};
    for (const std::string& other : others) {
        try {
            QtMarkImageItem wrong(ws(a.c_str()), ws(other.c_str()), ws(""), ws(""), 1, krMarkPosition(), nullptr);
            ADD_FAILURE() << other;
        } catch (const krMarkBadImageException& e) {
            EXPECT_STREQ(e.message(),
                         "Error - marking menu image items should have the same dimensions for all its images");
        }
    }
}

TEST(QmarkRender, DrawsAroundItsOriginOnlyWithAPainter)
{
    qmarkTest::app();
    QWidget widget;
    QmarkRender render(&widget);
    render.setOrigin(50, 50);
    // Without a painter nothing happens.
    render.drawCentreDot();
    render.drawLine(0, 0, 10, 10);

    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    render.setPainter(&painter);
    render.drawCentreDot();
    // Menu y is up: (20, 20) lands at window (70, 30).
    render.translate(20.0f, 20.0f);
    EXPECT_EQ(render.originX(), 70.0);
    EXPECT_EQ(render.originY(), 30.0);
    render.drawLine(0.0f, 0.0f, 0.0f, -15.0f);
    render.setPainter(nullptr);
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::darkGray));
    EXPECT_EQ(image.pixelColor(70, 38), QColor(Qt::darkGray));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
}

TEST(QmarkRender, ItemsPaintIntoTheirRectangles)
{
    qmarkTest::app();
    QWidget widget;
    QmarkRender render(&widget);
    render.setOrigin(100, 100);
    QmarkTextItem item(ws("Fill"), ws(""), 1, krMarkPosition(0.0f, 0.0f, 18), krMarkFontSpec(), nullptr);
    item.setChecked(true);
    item.setOptionBox(new krMarkOptionBoxItem(&item, 2, ws(""), nullptr));
    item.setState(krMarkItem::Disabled);

    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3));
    QPainter painter(&image);
    render.setPainter(&painter);
    item.draw(render);
    render.setPainter(nullptr);
    painter.end();
    // The radial outline lies one pixel outside the item's rectangle.
    const int left = static_cast<int>(std::lround(100.0 - item.width() / 2.0));
    const int top = static_cast<int>(std::lround(100.0 - item.height() / 2.0));
    EXPECT_EQ(image.pixelColor(left - 1, top - 1).rgb(), widget.palette().color(QPalette::Disabled, QPalette::Shadow).rgb());
    EXPECT_NE(image.pixelColor(100, 100), QColor(1, 2, 3));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(1, 2, 3));
    EXPECT_EQ(item.optionBox()->state(), krMarkItem::Disabled);
    EXPECT_TRUE(item.optionBox()->position().isSet());
}
