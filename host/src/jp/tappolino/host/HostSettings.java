package jp.tappolino.host;

import java.io.IOException;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.Properties;
import java.util.TreeMap;

/**
 * The desktop host's settings: the device it pretends to be, its storage
 * folder, the window, how its players and alerts behave, and build settings
 * of the core to replace before launch ("build.<name>"). A properties file,
 * then single "key=value" overrides from the command line.
 */
final class HostSettings {
    private final Properties values = new Properties();

    void load(Path file) throws IOException {
        try (Reader reader = Files.newBufferedReader(file, StandardCharsets.UTF_8)) {
            values.load(reader);
        }
    }

    void set(String key, String value) { values.setProperty(key, value); }

    String text(String key, String fallback) {
        String value = values.getProperty(key);
        return value == null ? fallback : value.trim();
    }

    boolean flag(String key, boolean fallback) {
        String value = values.getProperty(key);
        return value == null ? fallback : Boolean.parseBoolean(value.trim());
    }

    double number(String key, double fallback) {
        String value = values.getProperty(key);
        if (value == null || value.isBlank()) return fallback;
        try {
            return Double.parseDouble(value.trim());
        } catch (NumberFormatException e) {
            throw new IllegalArgumentException("setting " + key + " is not a number: " + value, e);
        }
    }

    int integer(String key, int fallback) { return (int) number(key, fallback); }

    /** The "build.<name>" entries by name, sorted. */
    Map<String, String> buildSettings() {
        Map<String, String> result = new TreeMap<>();
        for (String key : values.stringPropertyNames())
            if (key.startsWith("build.")) result.put(key.substring("build.".length()), values.getProperty(key).trim());
        return result;
    }
}
