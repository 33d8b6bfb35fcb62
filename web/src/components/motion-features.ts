// The animation features behind every `m` component, loaded after the first
// paint (see LazyMotion in the app root).

export { domAnimation as default } from "framer-motion";
