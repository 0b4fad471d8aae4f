// SPDX-License-Identifier: MIT
package br.com.bravik;

import java.util.Collections;
import java.util.List;

/**
 * A table load: the acquirer (0: all), the version the tables get (10 digits), and the
 * records, each a text that begins with its own length (3 digits, those included).
 */
public final class Tables {
    public final int acquirer;
    public final String version;
    public final List<String> records;

    public Tables(int acquirer, String version, List<String> records) {
        this.acquirer = acquirer;
        this.version = Fields.required(version, "version");
        this.records = Collections.unmodifiableList(Fields.required(records, "records"));
    }
}
