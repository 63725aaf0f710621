namespace Unity.Burst.Editor
{
    // Русские подписи для сообщений Burst, которые пакет выводит в консоль.
    internal static class BurstLocalizationRu
    {
        public const string CompilationStarted = "Burst: компиляция начата";
        public const string CompilationFinished = "Burst: компиляция завершена";
        public const string CompilationFailed = "Burst: ошибка компиляции. Подробности — в консоли.";
        public const string CompilationDisabled = "Компиляция Burst отключена в меню Jobs → Burst.";
    }
}
