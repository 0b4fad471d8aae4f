// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.Map;

/** The PIN pad's identity, trailing spaces removed. */
public final class DeviceInfo {
    public final String manufacturer;
    public final String model;
    public final String firmwareVersion;
    public final String abecsVersion;
    public final String applicationVersion;
    public final String serialNumber;

    private DeviceInfo(Map<String, Object> values) {
        manufacturer = Results.trimmed(values, "manufacturer");
        model = Results.trimmed(values, "model");
        firmwareVersion = Results.trimmed(values, "firmware_version");
        abecsVersion = Results.trimmed(values, "abecs_version");
        applicationVersion = Results.trimmed(values, "application_version");
        serialNumber = Results.trimmed(values, "serial_number");
    }

    static DeviceInfo parse(byte[] output) {
        return new DeviceInfo(Fields.parse("get_info_device", output, "PP_GetInfo"));
    }

    @Override
    public String toString() {
        return "DeviceInfo(" + manufacturer + ", " + model + ", " + serialNumber + ")";
    }
}
