// SPDX-License-Identifier: MIT
// The host's RSA key pair for a secure open: the PIN pad enciphers the session key under its
// public half, the library deciphers it with the private exponent.
package br.com.bravik;

import java.math.BigInteger;
import java.security.KeyPairGenerator;
import java.security.NoSuchAlgorithmException;
import java.security.interfaces.RSAPrivateKey;
import java.security.interfaces.RSAPublicKey;
import java.util.HashMap;
import java.util.Map;

/** An RSA key pair of 2048 bits: modulus, public exponent (1 to 3 bytes) and private exponent. */
public final class KeyPair {
    /** The modulus a secure open takes, in bytes. */
    public static final int MODULUS_BYTES = 256;

    private final BigInteger modulus;
    private final BigInteger publicExponent;
    private final BigInteger privateExponent;

    private KeyPair(BigInteger modulus, BigInteger publicExponent, BigInteger privateExponent) {
        Fields.required(modulus, "modulus");
        Fields.required(publicExponent, "publicExponent");
        Fields.required(privateExponent, "privateExponent");
        if (modulus.bitLength() <= MODULUS_BYTES * 8 - 8 || modulus.bitLength() > MODULUS_BYTES * 8) {
            throw new IllegalArgumentException("the modulus must have 2048 bits");
        }
        if (publicExponent.compareTo(BigInteger.ONE) <= 0 || publicExponent.bitLength() > 24) {
            throw new IllegalArgumentException("the public exponent must fit in 1 to 3 bytes");
        }
        if (privateExponent.signum() <= 0 || privateExponent.compareTo(modulus) >= 0) {
            throw new IllegalArgumentException("the private exponent must be below the modulus");
        }
        this.modulus = modulus;
        this.publicExponent = publicExponent;
        this.privateExponent = privateExponent;
    }

    /** A key pair from its numbers. */
    public static KeyPair of(BigInteger modulus, BigInteger publicExponent, BigInteger privateExponent) {
        return new KeyPair(modulus, publicExponent, privateExponent);
    }

    /** A key pair of the JDK's (RSA, 2048 bits). */
    public static KeyPair of(java.security.KeyPair pair) {
        RSAPublicKey publicKey = (RSAPublicKey) Fields.required(pair, "pair").getPublic();
        RSAPrivateKey privateKey = (RSAPrivateKey) pair.getPrivate();
        return new KeyPair(publicKey.getModulus(), publicKey.getPublicExponent(),
                           privateKey.getPrivateExponent());
    }

    /** A new 2048-bit pair with the public exponent 65537 (the JDK's RSA default). */
    public static KeyPair generate() {
        try {
            KeyPairGenerator generator = KeyPairGenerator.getInstance("RSA");
            generator.initialize(MODULUS_BYTES * 8);
            return of(generator.generateKeyPair());
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("this JDK makes no RSA keys", e);
        }
    }

    public BigInteger modulus() {
        return modulus;
    }

    public BigInteger publicExponent() {
        return publicExponent;
    }

    /** The key text a secure open sends: mode, modulus length, modulus, exponent length, exponent, in hexadecimal. */
    byte[] publicKeyText() {
        Map<String, Object> values = new HashMap<>();
        values.put("mode", Fields.ascii("0"));
        values.put("modulus", Fields.ascii(Fields.hex(unsigned(modulus, MODULUS_BYTES))));
        values.put("exponent", Fields.ascii(Fields.hex(unsigned(publicExponent, (publicExponent.bitLength() + 7) / 8))));
        return Fields.build("open_sec_key", values);
    }

    /** The private exponent as a secure open reads it: as many hexadecimal digits as the modulus has. */
    byte[] privateExponentText() {
        return Fields.ascii(Fields.hex(unsigned(privateExponent, MODULUS_BYTES)));
    }

    private static byte[] unsigned(BigInteger value, int length) {
        byte[] bytes = value.toByteArray();
        byte[] field = new byte[length];
        int copied = Math.min(bytes.length, length);
        System.arraycopy(bytes, bytes.length - copied, field, length - copied, copied);
        return field;
    }

    /** The public half only: the private exponent never reaches a log. */
    @Override
    public String toString() {
        return "KeyPair(modulus=" + modulus.toString(16).substring(0, 16) + "..., publicExponent="
               + publicExponent + ")";
    }
}
