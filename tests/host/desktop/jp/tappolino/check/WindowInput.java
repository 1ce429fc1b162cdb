package jp.tappolino.check;

import java.awt.Robot;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;

/**
 * Uses a shown window as a person would, through the X server: a touch
 * dragged from (100, 50) to (200, 150) of the frame, Escape and Backspace,
 * then a touch at (10, 10) that leaves the window. Arguments: the frame's
 * left and top on the screen.
 */
public final class WindowInput {
    private WindowInput() {}

    public static void main(String[] args) throws Exception {
        int left = Integer.parseInt(args[0]), top = Integer.parseInt(args[1]);
        Robot robot = new Robot();
        robot.setAutoDelay(40);
        robot.mouseMove(left + 100, top + 50);
        robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
        robot.mouseMove(left + 150, top + 100);
        robot.mouseMove(left + 200, top + 150);
        robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        for (int key : new int[] {KeyEvent.VK_ESCAPE, KeyEvent.VK_BACK_SPACE}) {
            robot.keyPress(key);
            robot.keyRelease(key);
        }
        robot.mouseMove(left + 10, top + 10);
        robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
        robot.mouseMove(left + 5, top + 5);
        robot.mouseMove(left - 20, top - 20);
        robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        robot.waitForIdle();
    }
}
