// SPDX-License-Identifier: MIT
package br.com.bravik;

/** Who produced a failed call's code. */
public enum ErrorSource {
    /** The library: the port, the line, a refused call, a response it could not use. */
    LIBRARY,
    /** The PIN pad's status: it answered, and not with success. */
    PINPAD,
    /** The host cancelled the wait. */
    HOST
}
