namespace UnityEditor.Timeline
{
    static class TimelineWindowStrings
    {
        public const string title = "Timeline";
        public const string previewMode = "Preview";
        public const string addTrack = "Add Track";
        public const string addActivationTrack = "Activation Track";
        public const string addAnimationTrack = "Animation Track";
        public const string addAudioTrack = "Audio Track";
        public const string addSignalTrack = "Signal Track";
        public const string lockTrack = "Lock";
        public const string muteTrack = "Mute";
        public const string noDirector = "To start creating a timeline, select a GameObject.";
        public const string createDirectorButton = "Create";
        public const string playRange = "Play Range";
        public const string frameRate = "Frame Rate";
        public const string showMarkers = "Show Markers";
    }
}
