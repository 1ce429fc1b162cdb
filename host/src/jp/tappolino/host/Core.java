package jp.tappolino.host;

/** The native side as the desktop host drives it; every call on the engine's thread. */
public interface Core {
    boolean overrideBuildSetting(String name, String value);
    boolean launch(int width, int height);
    /** One frame; false once the engine has ended. */
    boolean frame(float dt);
    void touchBegan(int id, float x, float y);
    void touchMoved(int id, float x, float y);
    void touchEnded(int id, float x, float y);
    void touchCancelled(int id, float x, float y);
    void backKey();
    void pause();
    void resume();
    void callBack(long callback);
    void callBackInt(long callback, int i);
    void playError();
    String getNextInfo(int step);
    String getAuthorDescription();
    boolean isFavorite();
    int onFavorite(boolean on);
    /** Renders the current frame into width x height pixels of 0xRRGGBB, rows from the top; false when refused. */
    boolean renderFrame(int[] pixels, int width, int height);
    /** Writes the current frame as a PNG file; false when it cannot. */
    boolean saveFrame(String path);
    /** The running scene's tree, one line per node. */
    String sceneTree();
    /** Follows the shown web page's link with this text or address; what became of it. */
    default String followLink(String text) { return "no web view here"; }
}
