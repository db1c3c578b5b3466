// The `d2xx` backend without the vendor's library: it lists nothing and the
// device layer works on through the other backends.
#include "FakeFtDevice.h"

#include "usb/D2xxBackend.h"
#include "usb/FtBackend.h"

#include <gtest/gtest.h>

namespace {

TEST(D2xxBackend, WithoutTheLibraryItListsNothingAndTheOthersStillWork)
{
    ft::ResetDeviceLayer();
    auto d2xx = std::make_shared<ft::D2xxBackend>();
    if (d2xx->loaded())
        GTEST_SKIP() << "the vendor's library is installed here";
    EXPECT_TRUE(d2xx->listDevices().isEmpty());
    std::unique_ptr<ft::FtPort> port;
    EXPECT_EQ(d2xx->open({"X", "Y", "X"}, port), ft::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(port, nullptr);

    ft::AddBackend(d2xx);
    auto fake = FakeFtDevice::install();
    ft::DWORD count = 0;
    ASSERT_EQ(ft::FT_ListDevices(&count, nullptr, ft::FT_LIST_NUMBER_ONLY), ft::FT_OK);
    EXPECT_EQ(count, 1u);
    ft::ResetDeviceLayer();
}

}  // namespace
