package jp.tappolino.test;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/** What the test hosts were asked, and the answers a test chose for them. */
public final class Recorder {
    private static final List<String> calls = new ArrayList<>();
    private static final Map<String, String> values = new HashMap<>();

    private Recorder() {}

    /**
     * Records {@code name(arg, ...)}, texts quoted, null as null. A method named
     * by the value "throw" throws after it is recorded.
     */
    public static synchronized void call(String name, Object... args) {
        StringBuilder line = new StringBuilder(name).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) line.append(", ");
            Object arg = args[i];
            if (arg instanceof String) {
                line.append('"').append(arg).append('"');
            } else {
                line.append(arg);
            }
        }
        calls.add(line.append(')').toString());
        if (name.equals(values.get("throw"))) throw new IllegalStateException("scripted failure of " + name);
    }

    /** The answer for a text question; null unless a test set one. */
    public static synchronized String text(String key) { return values.get(key); }

    public static synchronized boolean flag(String key) { return "true".equals(values.get(key)); }

    /** A null value removes the key. */
    public static synchronized void set(String key, String value) {
        if (value == null) {
            values.remove(key);
        } else {
            values.put(key, value);
        }
    }

    /** The calls so far, oldest first; the record is emptied. */
    public static synchronized String[] take() {
        String[] result = calls.toArray(new String[0]);
        calls.clear();
        return result;
    }

    public static synchronized void reset() {
        calls.clear();
        values.clear();
    }
}
