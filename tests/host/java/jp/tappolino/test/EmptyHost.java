package jp.tappolino.test;

/** A host activity class without any of the host methods. */
public final class EmptyHost {
    private EmptyHost() {}
}
