// The desktop's scale factor: the words of its sources, the order they are
// asked in, and a change seen at the next ask while an unchanged desktop is
// not read again.
#include <gtest/gtest.h>

#include "IconFixture.h"
#include "ScopedEnvironment.h"
#include "XServer.h"
#include "wm/DesktopScale.h"
#include "wm/XSettings.h"

#include <X11/Xatom.h>

#include <cmath>
#include <memory>
#include <string>

using namespace RondureTest;
using Rondure::DesktopScale;

namespace {

TEST(DesktopScaleWords, ResourcesEnvironmentAndRounding) {
    const struct {
        const char *resources;
        double dpi;  // 0: none
    } resources[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi: 120\nXft.dpi: 96", 96},  // the last line wins
        {"  Xft.dpi  :  100.5  ", 100.5},
        {"*Xft.dpi:\t192\n", 0},             // another resource
        {"Xft.dpix:\t192\n", 0},
        {"Xft.dpi:\t192dpi\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\n", 0},
        {"", 0},
    };
    for (const auto &c : resources) {
        // value_or(0) turns "no value" into the 0 that the tables use for none. The nullptr check
        // below looks at the optional itself.
        std::optional<double> dpi = DesktopScale::resourceDpi(c.resources);
        EXPECT_EQ(dpi.value_or(0), c.dpi) << c.resources;
    }
    // Whole numbers from 1 up count. A fraction such as 1.5 is refused, not rounded.
    const struct {
        const char *value;
        double scale;  // 0: none
    } environment[] = {{"2", 2}, {"1", 1}, {"1.5", 0}, {"0", 0}, {"two", 0}, {"", 0}};
    for (const auto &c : environment)
        EXPECT_EQ(DesktopScale::environmentScale(c.value).value_or(0), c.scale) << c.value;
    EXPECT_FALSE(DesktopScale::environmentScale(nullptr));

    // The results are quarter steps held between 0.5 and 4. 1.12 * 4 = 4.48 goes down to 4
    // quarters, 1.13 * 4 = 4.52 up to 5, and the tie 1.875 * 4 = 7.5 up to 8.
    const struct {
        double factor, rounded;
    } factors[] = {{1.0, 1.0},   {1.12, 1.0}, {1.13, 1.25}, {1.875, 2.0}, {0.1, 0.5},
                   {9.0, 4.0},   {3.9, 4.0},  {144.0 / 96, 1.5}, {-2, 0.5}};
    for (const auto &c : factors)
        EXPECT_EQ(DesktopScale::rounded(c.factor), c.rounded) << c.factor;
    // NaN compares false with both limits, so clamping alone would let it through; it has to end
    // as the neutral 1.0.
    EXPECT_EQ(DesktopScale::rounded(std::nan("")), 1.0);
}

TEST(XSettingsValues, IntegersBesideStrings) {
    // Little-endian: serial 7, two settings, an integer and a colour.
    const unsigned char bytes[] = {0, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0,
                                   0, 0, 7, 0, 'X', 'f', 't', '/', 'D', 'P', 'I', 0,
                                   0, 0, 0, 0, 0, 0, 3, 0,
                                   2, 0, 1, 0, 'c', 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::optional<Rondure::XSettingsValues> values = Rondure::parseXSettings(bytes, sizeof bytes);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->integer("Xft/DPI").value_or(0), 3 << 16);
    // The name exists, but as an integer: string() does not convert it.
    EXPECT_FALSE(values->string("Xft/DPI"));
    // Cut anywhere inside the integer: malformed, nothing of it counts.
    EXPECT_FALSE(Rondure::parseXSettings(bytes, 30));
}

class DesktopScaleOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        RONDURE_START_OR_SKIP(server, XServerOptions());
        Display *display = server->display();
        // Property changes on the root arrive through PropertyChangeMask, the MANAGER message of a
        // new settings manager through StructureNotifyMask. Without either one, takeEvents() would
        // miss that source.
        XSelectInput(display, server->root(), PropertyChangeMask | StructureNotifyMask);
        scale = std::make_unique<DesktopScale>(display, nullptr);
        scale->watch();
    }
    // Replaces the whole resource text, so a line left out is gone. The write uses the scale's own
    // connection, and XSync leaves the resulting PropertyNotify in its queue for takeEvents().
    void setResources(const std::string &text) {
        Display *display = server->display();
        XChangeProperty(display, server->root(), XInternAtom(display, "RESOURCE_MANAGER", False),
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
        XSync(display, False);
    }
    // Hands the events that came so far to the scale; true when one told of a change.
    bool takeEvents() {
        Display *display = server->display();
        XSync(display, False);
        bool changed = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // handle() stands left of the || so that it runs for the remaining events too; the
            // other way round, the first change would keep later events from the scale.
            changed = scale->handle(event) || changed;
        }
        return changed;
    }

    ScopedEnvironment environment;
    std::unique_ptr<XServer> server;
    // Declared after the server so that it is destroyed first, while the display it was given is
    // still open.
    std::unique_ptr<DesktopScale> scale;
};

TEST_F(DesktopScaleOnServer, ResourcesThenSettingsThenEnvironmentFollowedAsTheyChange) {
    // Set after SetUp() has built the scale, so the variable has to be read when the scale is
    // asked. It stays at 3 to the end, and each later result shows a stronger source winning over
    // it.
    environment.set("GDK_SCALE", "3");
    EXPECT_EQ(scale->desktop(), 3.0);

    // The setting is in 1024ths of a dpi, and 96 dpi is scale 1: 144 / 96 = 1.5.
    SettingsManager manager(server->name(), "", 144 * 1024);
    EXPECT_TRUE(takeEvents()) << "the new manager's MANAGER message";
    EXPECT_EQ(scale->desktop(), 1.5);
    const unsigned long reads = scale->xsettings().reads();
    EXPECT_EQ(scale->desktop(), 1.5);
    EXPECT_EQ(scale->xsettings().reads(), reads) << "read again without a change";

    manager.publish("", 192 * 1024);
    EXPECT_TRUE(takeEvents());
    EXPECT_EQ(scale->desktop(), 2.0);

    // 120 / 96 = 1.25 wins although the settings manager still says 2.0.
    setResources("Xft.dpi:\t120\n");
    EXPECT_TRUE(takeEvents());
    EXPECT_EQ(scale->desktop(), 1.25);
    // With the Xft.dpi line gone the answer falls back one source, to the manager's 192 / 96 =
    // 2.0, not to the environment's 3.
    setResources("Xft.antialias:\t1\n");
    EXPECT_TRUE(takeEvents());
    EXPECT_EQ(scale->desktop(), 2.0);
}

}  // namespace
