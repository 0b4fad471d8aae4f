// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;

/** One acquirer network's data. */
public final class NetworkInfo {
    public final String networkName;
    public final String applicationVersion;
    public final String proprietaryInformation;
    /** The SAM slots, two characters each. */
    public final List<String> sams;

    private NetworkInfo(Map<String, Object> values) {
        networkName = Results.trimmed(values, "network_name");
        applicationVersion = Results.trimmed(values, "application_version");
        proprietaryInformation = Results.trimmed(values, "proprietary_information");
        String all = (String) values.get("sams");
        List<String> slots = new ArrayList<>();
        for (int i = 0; i + 2 <= all.length(); i += 2) {
            slots.add(all.substring(i, i + 2));
        }
        sams = Collections.unmodifiableList(slots);
    }

    static NetworkInfo parse(byte[] output) {
        return new NetworkInfo(Fields.parse("get_info_network", output, "PP_GetInfo"));
    }

    @Override
    public String toString() {
        return "NetworkInfo(" + networkName + ", " + applicationVersion + ", " + sams + ")";
    }
}
