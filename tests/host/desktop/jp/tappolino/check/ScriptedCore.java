package jp.tappolino.check;

import java.util.Arrays;
import jp.tappolino.host.Core;
import jp.tappolino.host.DesktopHost;

/**
 * Drives the desktop host without the native library: a scripted core that
 * calls the host methods as the app would and prints every call the host
 * makes back ("core <- ..."), so that a test can read how the simulated
 * players and alerts answer. Arguments: a playable video file, then the
 * host's options.
 */
public final class ScriptedCore implements Core {
    private DesktopHost host;
    private final String video;
    private long frames;
    private int nextAnswers;

    private ScriptedCore(String video) { this.video = video; }

    public static void main(String[] args) {
        ScriptedCore core = new ScriptedCore(args[0]);
        core.host = new DesktopHost(DesktopHost.Options.parse(Arrays.copyOfRange(args, 1, args.length)), core);
        System.exit(core.host.run(() -> {}));
    }

    private static void print(String line) {
        System.out.println("core <- " + line);
        System.out.flush();
    }

    @Override public boolean overrideBuildSetting(String name, String value) { return true; }
    @Override public boolean launch(int width, int height) {
        print("launch(" + width + ", " + height + ")");
        return true;
    }

    @Override public boolean frame(float dt) {
        if (++frames == 1) {
            host.showStartLoadingAnimation(1);
            host.playOpeningVideo("opening_android_jp.mp4", 11);
            host.showAlert("通信エラー", "つながりません", "OK", "キャンセル", 22);
            host.showMaintenanceAlert("メンテナンス", "ただいまメンテナンス中です", "OK", 33);
            host.sendAnalyticsEvent("MainScene");
            host.sendAnalyticsEvent("kids", "tap", "door", 0);
            host.openBrowser("https://www.tappolino.example/");
            host.copyString("ふくろう");
            host.showLoading();
            host.removeLoading();
            host.removeLoading();
            host.getDeviceName();
            host.getUserAdID();
            host.showMessageBox("", "読込がタイムアウトしました。");
        }
        return true;
    }

    @Override public void touchBegan(int id, float x, float y) { print(touch("touchBegan", id, x, y)); }
    @Override public void touchMoved(int id, float x, float y) { print(touch("touchMoved", id, x, y)); }
    @Override public void touchEnded(int id, float x, float y) { print(touch("touchEnded", id, x, y)); }
    @Override public void touchCancelled(int id, float x, float y) { print(touch("touchCancelled", id, x, y)); }

    private static String touch(String name, int id, float x, float y) {
        return String.format("%s(%d, %.0f, %.0f)", name, id, x, y);
    }
    @Override public void backKey() {}
    @Override public void pause() {}
    @Override public void resume() {}

    @Override public void callBack(long callback) {
        print("JNICallBack(" + callback + ")");
        if (callback == 11) {
            host.removeStartLoadingAnimation();
            host.playVideo(video, "5", 44, "bookshelf", 0, 55, 66, "", "", 0, false, false);
        } else if (callback == 44) {
            host.finishApp();
        }
    }

    @Override public void callBackInt(long callback, int i) { print("JNICallBackInt(" + callback + ", " + i + ")"); }
    @Override public void playError() { print("playError()"); }

    @Override public String getNextInfo(int step) {
        print("getNextInfo(" + step + ")");
        // First a stored video whose file has gone, then nothing.
        return nextAnswers++ == 0 ? "/nowhere/t.png,/nowhere/v.mp4,6" : "";
    }

    @Override public String getAuthorDescription() {
        print("getAuthorDescription()");
        return "ぶん: ふくろう";
    }

    @Override public boolean isFavorite() {
        print("isFavorite()");
        return false;
    }

    @Override public int onFavorite(boolean on) {
        print("onFavorite(" + on + ")");
        return 3;
    }

    @Override public boolean renderFrame(int[] pixels, int width, int height) { return true; }

    @Override public boolean saveFrame(String path) {
        print("saveFrame(" + path + ")");
        return !path.startsWith("/nowhere/");
    }

    @Override public String sceneTree() { return "Scene\n  Sprite \"door\"\n"; }
}
