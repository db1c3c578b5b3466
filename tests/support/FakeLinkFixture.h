#pragma once
#include "Doubles.h"
#include "FakeFtDevice.h"
#include "protocol/MainState.h"
#include "console/PrintConsole.h"
#include "protocol/Communication.h"
#include "usb/D2XXUnit.h"
#include "usb/FtBackend.h"

#include <gtest/gtest.h>
#include <memory>

// The message layer with the scripted FT device opened, no windows: the
// device plays whatever replies and faults a test queues on it.
class FakeLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ft::ResetDeviceLayer();
        ResetD2XXUnit();
        ResetCommunication();
        ResetConsoleLog();
        ResetMainState();
        fake = FakeFtDevice::install();
        ASSERT_EQ(Open_USB_Device_By_Serial_Number("BR000015"), ft::FT_OK);
    }
    void TearDown() override
    {
        ft::ResetDeviceLayer();
        ResetMainState();
    }
    FakeFtDevice::Device& pedal() { return fake->device(); }

    ScriptedDialogs dialogs;
    VirtualTiming timing;
    std::shared_ptr<FakeFtDevice> fake;
};
