namespace UnityEditor.Timeline
{
    static class TimelineWindowStrings
    {
        public const string title = "Таймлайн";
        public const string previewMode = "Предпросмотр";
        public const string addTrack = "Добавить дорожку";
        public const string addActivationTrack = "Дорожка активации";
        public const string addAnimationTrack = "Дорожка анимации";
        public const string addAudioTrack = "Звуковая дорожка";
        public const string addSignalTrack = "Дорожка сигналов";
        public const string lockTrack = "Закрепить";
        public const string muteTrack = "Выключить";
        public const string noDirector = "Чтобы начать создание таймлайна, выберите игровой объект.";
        public const string createDirectorButton = "Создать";
        public const string playRange = "Диапазон воспроизведения";
        public const string frameRate = "Частота кадров";
        public const string showMarkers = "Показать маркеры";
    }
}
