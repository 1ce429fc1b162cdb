package jp.tappolino.test;

/**
 * A host whose text answers are null and whose tablet checks have the wrong
 * signature (an int answer), so that the core must not find them.
 */
public final class NullHost {
    private NullHost() {}

    public static String getDeviceUUID() { Recorder.call("getDeviceUUID"); return null; }
    public static String getDeviceName() { Recorder.call("getDeviceName"); return null; }
    public static String getUserAdID() { Recorder.call("getUserAdID"); return null; }
    public static String getCacheFileRoot() { Recorder.call("getCacheFileRoot"); return null; }
    public static int isTablet() { Recorder.call("isTablet"); return 1; }
    public static int isTabletNonRetina() { Recorder.call("isTabletNonRetina"); return 1; }
}
