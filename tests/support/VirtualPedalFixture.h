#pragma once
#include "EditorFixture.h"
#include "protocol/MainState.h"
#include "pedal/VirtualPedal.h"
#include "usb/FtBackend.h"
#include "pedal/VirtualBackend.h"

#include <memory>

// The editor's windows with the in-process virtual pedal listed as the one
// attached device (backend `virtual`), its link timing on the virtual clock.
class VirtualPedalFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        pedal = std::make_unique<pedal::VirtualPedal>();
        pedal::InstallVirtualPedal(pedal.get());
        ft::AddBackend(std::make_shared<ft::VirtualBackend>());
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        pedal::InstallVirtualPedal(nullptr);
        pedal.reset();
    }
    // Starts the editor and links the pedal with "Scan And Link".
    void startAndLink()
    {
        startEditor();
        click("menuScan");
        ASSERT_TRUE(mainState.DeviceLinked);
    }

    std::unique_ptr<pedal::VirtualPedal> pedal;
};
