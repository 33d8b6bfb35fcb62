// The shapes the engine and its effects chain share: an audio node, the sound
// settings the engine passes on and the chain it drives.

export interface EngineAudioNode {
  connect(destination: never): unknown;
}

/** The effect settings the engine passes on; the effects chain reads the rest of the record. */
export interface EffectsLike {
  enabled: boolean;
}

export interface SoundSettings<E extends EffectsLike = EffectsLike> {
  effects: E;
  normalize: boolean;
}

export interface EffectsChainLike {
  readonly input: EngineAudioNode;
  apply(sound: SoundSettings): void;
}
