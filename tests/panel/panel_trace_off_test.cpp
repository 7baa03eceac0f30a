// Without the switch file the plug-in writes no log at all, and a switch file created later in
// the same process changes nothing: the decision is taken once. One test, one process.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/panel/PanelFixture.h"

using namespace panel_test;
namespace fs = std::filesystem;

TEST_F(PanelTest, NoSwitchFileNoLog)
{
    char tmpl[] = "/tmp/lumbra-trace-off-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    setenv("XDG_STATE_HOME", dir.c_str(), 1);

    set("exposureStops", 1.5);
    set("quickPreset", 2);
    set("grainStrength", 0.9);
    press("btnResetAll");
    EXPECT_FALSE(fs::exists(dir / "LumbraPRO+.log"));

    std::ofstream(dir / "LumbraPRO+.trace").close();
    set("quickPreset", 3);
    press("btnNextStage");
    EXPECT_FALSE(fs::exists(dir / "LumbraPRO+.log"));
    EXPECT_EQ(value("quickPreset"), 3);  // the panel works all the same

    unsetenv("XDG_STATE_HOME");
    fs::remove_all(dir);
}
